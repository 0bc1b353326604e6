/*
 * Maps the JSON object to a record and measures its reason text before returning it, so list rows
 * have their heights ready.
 */
#include "attendance/LQMeVacationInfoModel.h"

#include "platform/foundation/RecordMapper.h"

LQMeVacationInfoModel LQMeVacationInfoModel::vacationsWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQMeVacationInfoModel>(dict);
    record.measureReason(146, 180);
    return record;
}
