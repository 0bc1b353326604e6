#include "attendance/LQCheckVacaModel.h"

#include "attendance/AttendanceLook.h"
#include "platform/foundation/RecordMapper.h"

LQCheckVacaModel LQCheckVacaModel::vacationWithDict(const QJsonObject &dict)
{
    auto record = platform::RecordMapper::fromJson<LQCheckVacaModel>(dict);
    record.reasonLabelHeight = AttendanceLook::textHeight(record.reason, 15, AttendanceLook::screenWidth() - 20);
    record.cellHeight = record.reasonLabelHeight + 98;
    return record;
}
