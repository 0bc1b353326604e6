#include "attendance/LQMeAttendanceModel.h"
#include "attendance/LQCheckInfoModel.h"

#include "attendance/AttendanceLook.h"
#include "attendance/AttendanceRecordCodes.h"
#include "platform/foundation/RecordMapper.h"

#include <QJsonValue>

double AttendanceRecordCodes::cellHeight(const QString &machineType)
{
    return machineType == kElectron ? 86 : AttendanceLook::screenWidth() / 1.5 + 60;
}

namespace {

QString idText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

} // namespace

LQMeAttendanceModel LQMeAttendanceModel::checkInfoWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQMeAttendanceModel>(dict);
    record.physicsId = idText(dict.value(QStringLiteral("id")));
    record.contentHandle();
    return record;
}

void LQMeAttendanceModel::contentHandle()
{
    cellHeight = AttendanceRecordCodes::cellHeight(machineType);
}

LQCheckInfoModel LQCheckInfoModel::checkInfoWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQCheckInfoModel>(dict);
    record.physicsId = idText(dict.value(QStringLiteral("id")));
    record.contentHandle();
    return record;
}

void LQCheckInfoModel::contentHandle()
{
    cellHeight = AttendanceRecordCodes::cellHeight(machineType);
}
