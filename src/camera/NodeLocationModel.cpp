/*
 * Joins the parts without separators; an empty part adds nothing, unlike a null one.
 */
#include "camera/NodeLocationModel.h"

namespace {

QString part(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

} // namespace

QString NodeLocationModel::description() const
{
    return part(province) + part(district) + part(city) + part(address);
}
