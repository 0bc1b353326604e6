/*
 * Maps teacher and pupil gate records from JSON and holds their row height rule.
 */
#include "attendance/LQMeAttendanceModel.h"
#include "attendance/LQCheckInfoModel.h"

#include "attendance/AttendanceLook.h"
#include "attendance/AttendanceRecordCodes.h"
#include "platform/foundation/RecordMapper.h"

double AttendanceRecordCodes::cellHeight(const QString &machineType)
{
    // A screen 375 wide gives 375 / 1.5 + 60 = 310 for a snapshot.
    return machineType == kElectron ? 86 : AttendanceLook::screenWidth() / 1.5 + 60;
}

LQMeAttendanceModel LQMeAttendanceModel::checkInfoWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQMeAttendanceModel>(dict);
    // Must follow the mapping, because the row height depends on the mapped machineType.
    record.finishFromReply(dict);
    return record;
}

LQCheckInfoModel LQCheckInfoModel::checkInfoWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQCheckInfoModel>(dict);
    record.finishFromReply(dict);
    return record;
}
