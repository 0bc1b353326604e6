#include "attendance/LQMeVacationInfoModel.h"

#include "attendance/AttendanceLook.h"
#include "platform/foundation/RecordMapper.h"

LQMeVacationInfoModel LQMeVacationInfoModel::vacationsWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQMeVacationInfoModel>(dict);
    record.reasonLabelHeight = AttendanceLook::textHeight(record.reason, 15, AttendanceLook::screenWidth() - 146);
    record.cellHeight = record.reasonLabelHeight + 180;
    return record;
}
