/*
 * Measures the reason and derives the row height from it: a reason 40 high gives a row of 162.
 */
#include "attendance/ApplicationsModel.h"

#include "attendance/AttendanceLook.h"

void ApplicationsModel::contentHandle()
{
    applicationReasonLabelHigh = textSize(reason).height();
    cellHeight = applicationReasonLabelHigh + 79 + 13 + 20 + 10;
}

QSizeF ApplicationsModel::textSize(const QString &text) const
{
    const double width = AttendanceLook::screenWidth() - 126;
    return {width, AttendanceLook::textHeight(text, 14, width)};
}
