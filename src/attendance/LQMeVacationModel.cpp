/*
 * Turns a reply object into a record and measures its reason at once, so cellHeight is set before
 * the list asks.
 */
#include "attendance/LQMeVacationModel.h"

#include "platform/foundation/RecordMapper.h"

LQMeVacationModel LQMeVacationModel::vacationWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQMeVacationModel>(dict);
    record.measureReason(60, 113);
    return record;
}
