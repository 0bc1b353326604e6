/*
 * Maps a leave request from JSON, then measures its reason for the row layout.
 */
#include "attendance/LQCheckVacaModel.h"

#include "platform/foundation/RecordMapper.h"

LQCheckVacaModel LQCheckVacaModel::vacationWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQCheckVacaModel>(dict);
    record.measureReason(20, 98);
    return record;
}
