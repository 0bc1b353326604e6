/*
 * Builds a growth record from a JSON object and computes its row height up front. modelWithDict
 * copies the plain fields, then contentHandle decodes the content into text, pictures and clip,
 * and calcSize measures the result. The order matters, as each step reads what the one before it
 * stored. shortDate stands apart and shortens a timestamp relative to the current day.
 */
#include "feed/LQGrowthRecordModel.h"

#include "feed/FeedContent.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "util/NSStringTextSize.h"

#include <QJsonObject>

#include <cmath>

namespace {

// Accepts a string or a number, so an id sent as 12 or "12" gives the same text. toInteger keeps
// large ids exact, but a fraction such as 1.5 yields "0". Other types and missing keys give an
// empty string.
QString text(const QJsonObject &dict, const char *key)
{
    const QJsonValue value = dict.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

LQGrowthRecordModel LQGrowthRecordModel::modelWithDict(const QJsonObject &dict)
{
    LQGrowthRecordModel record;
    record.content = text(dict, "content");
    record.datetime = text(dict, "datetime");
    record.nick = text(dict, "nick");
    record.userId = text(dict, "userId");
    record.talkRecordId = text(dict, "talkRecordId");
    record.picturePath = text(dict, "picturePath");
    record.videoThumbnail = text(dict, "videoThumbnail");
    const QJsonValue praise = dict.value(QLatin1String("alreadyPraise"));
    // Accepts true, 1 or "1"; a missing key or a non-numeric string converts to 0 and so to false.
    record.alreadyPraise = praise.isBool() ? praise.toBool() : praise.toVariant().toInt() != 0;
    record.contentHandle();
    return record;
}

void LQGrowthRecordModel::contentHandle()
{
    const FeedContent decoded = FeedContent::decode(content, FeedContent::LegacyThumbnails::ThumbnailPrefix,
                                                    FeedContent::Fallback::WithoutPicturesOrClip);
    contentString = decoded.text;
    contentImageArray = decoded.images;
    contentThumbnailArray = decoded.thumbnails;
    videoModel = decoded.video;
    // Replaces the thumbnail read from the JSON only if the content holds a clip; otherwise that
    // value stays.
    if (decoded.video)
        videoThumbnail = decoded.videoThumbnail;
    calcSize();
}

void LQGrowthRecordModel::calcSize()
{
    const double width = UIScreenBounds::width();
    // Built once per thread and then reused for each record.
    static thread_local QFont font = UIScreenBounds::systemFont(16);
    contentLabelHeight = std::ceil(NSStringTextSize::textSizeWithFont(
        contentString, font, NSStringTextSize::LineBreakMode::WordWrapping, width - 72));
    const auto pictures = contentImageArray.size();
    // A clip wins over any pictures. At a width of 375 the height is 303 * 0.618 + 12, about
    // 199.3.
    if (videoModel || pictures == 1) {
        contentImageHeight = (width - 72) * 0.618 + 12;
    } else if (pictures == 0) {
        contentImageHeight = 0;
    } else {
        // Rounds up to full rows of three and stops at three rows, so pictures beyond nine add no
        // height. Four pictures at width 375 give 2 rows with a side of 99: 6 + 5 + 198 + 4 = 213.
        const double rows = std::min<qsizetype>(3, (pictures + 2) / 3);
        const double side = (width - 78) / 3;
        contentImageHeight = rows * 3 + 5 + rows * side + 4;
    }
    cellHeight = 20 + contentLabelHeight + 20 + contentImageHeight;
}

QString LQGrowthRecordModel::shortDate(const QString &datetime)
{
    const QDateTime date = QDateTime::fromString(datetime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return {};
    // Read once, so both comparisons use the same moment even around midnight.
    const QDateTime now = DateClock::now();
    // No zero padding: 09:05 today becomes "9:5". Earlier this year gives "3/7", and 7 March 2023
    // seen from another year gives "23/3/7".
    if (date.date() == now.date())
        return date.toString(QStringLiteral("H:m"));
    if (date.date().year() == now.date().year())
        return date.toString(QStringLiteral("M/d"));
    return date.toString(QStringLiteral("yy/M/d"));
}
