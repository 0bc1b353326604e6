/*
 * Turns one JSON element into a reminder by mapping its fields by name, then parses the post's
 * content.
 */
#include "feed/LQTalkReminds.h"

#include "platform/foundation/RecordMapper.h"

std::optional<LQTalkReminds> LQTalkReminds::initWithDictionary(const QJsonValue &dictionary)
{
    if (!dictionary.isObject())
        return std::nullopt;
    auto remind = platform::RecordMapper::fromJson<LQTalkReminds>(dictionary.toObject());
    // Content that is not text leaves contentModel empty.
    if (remind.content.isString())
        remind.contentModel = OCContentModel::initWidthJsonString(remind.content.toString());
    return remind;
}
