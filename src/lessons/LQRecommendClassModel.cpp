/*
 * Turns a JSON object into a recommended lesson by passing it to the record mapper.
 */
#include "lessons/LQRecommendClassModel.h"

#include "platform/foundation/RecordMapper.h"

LQRecommendClassModel LQRecommendClassModel::recommendWithDict(const QJsonObject &dict)
{
    return platform::RecordMapper::fromJson<LQRecommendClassModel>(dict);
}
