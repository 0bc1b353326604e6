/*
 * Derives the two record fields that the mapper skips.
 */
#include "attendance/GatePassageRecord.h"

#include "attendance/AttendanceRecordCodes.h"

#include <QJsonValue>

void GatePassageRecord::contentHandle()
{
    cellHeight = AttendanceRecordCodes::cellHeight(machineType);
}

void GatePassageRecord::finishFromReply(const QJsonObject &dict)
{
    const auto id = dict.value(QStringLiteral("id"));
    // Through qint64, an id such as 1234567 becomes "1234567" and not "1.23457e+06".
    physicsId = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
    contentHandle();
}
