/*
 * Adds the dashes from the back, so the first insertion leaves index 3 unmoved.
 */
#include "util/DashedNumber.h"

QString dashedNumber(const QString &number)
{
    QString dashed = number;
    if (dashed.size() > 7)
        dashed.insert(7, QLatin1Char('-'));
    if (dashed.size() > 3)
        dashed.insert(3, QLatin1Char('-'));
    return dashed;
}
