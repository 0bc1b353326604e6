#include "service/LQBaseModel.h"

void LQBaseModel::setValue(const QVariant &, const QString &)
{
    // A key the record lacks: replies carry more than any one record keeps.
}

QVariantList LQBaseModel::getModelArrayWithData(const QJsonValue &)
{
    return {};
}
