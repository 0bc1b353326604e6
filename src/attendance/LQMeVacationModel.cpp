#include "attendance/LQMeVacationModel.h"

#include "attendance/AttendanceLook.h"
#include "platform/foundation/RecordMapper.h"

LQMeVacationModel LQMeVacationModel::vacationWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQMeVacationModel>(dict);
    record.reasonLabelHeight = AttendanceLook::textHeight(record.reason, 15, AttendanceLook::screenWidth() - 60);
    record.cellHeight = record.reasonLabelHeight + 113;
    return record;
}
