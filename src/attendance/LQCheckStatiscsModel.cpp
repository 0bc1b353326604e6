/*
 * Builds one calendar day from its JSON object through the record mapper.
 */
#include "attendance/LQCheckStatiscsModel.h"

#include "platform/foundation/RecordMapper.h"

LQCheckStatiscsModel LQCheckStatiscsModel::statiscsWithDict(const QJsonObject &dict)
{
    return platform::RecordMapper::fromJson<LQCheckStatiscsModel>(dict);
}
