#include "feed/LQGrowthRecordModel.h"

#include "feed/FeedContent.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "util/NSStringTextSize.h"

#include <QJsonObject>

#include <cmath>

LQGrowthRecordModel LQGrowthRecordModel::modelWithDict(const QJsonObject &dict)
{
    LQGrowthRecordModel record;
    record.content = FeedContent::field(dict, "content");
    record.datetime = FeedContent::field(dict, "datetime");
    record.nick = FeedContent::field(dict, "nick");
    record.userId = FeedContent::field(dict, "userId");
    record.talkRecordId = FeedContent::field(dict, "talkRecordId");
    record.picturePath = FeedContent::field(dict, "picturePath");
    record.videoThumbnail = FeedContent::field(dict, "videoThumbnail");
    const QJsonValue praise = dict.value(QLatin1String("alreadyPraise"));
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
    if (decoded.video)
        videoThumbnail = decoded.videoThumbnail;
    calcSize();
}

void LQGrowthRecordModel::calcSize()
{
    const double width = UIScreenBounds::width();
    static thread_local QFont font = UIScreenBounds::systemFont(16);
    contentLabelHeight = std::ceil(NSStringTextSize::textSizeWithFont(
        contentString, font, NSStringTextSize::LineBreakMode::WordWrapping, width - 72));
    const auto pictures = contentImageArray.size();
    if (videoModel || pictures == 1) {
        contentImageHeight = (width - 72) * 0.618 + 12;
    } else if (pictures == 0) {
        contentImageHeight = 0;
    } else {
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
    const QDateTime now = DateClock::now();
    if (date.date() == now.date())
        return date.toString(QStringLiteral("H:m"));
    if (date.date().year() == now.date().year())
        return date.toString(QStringLiteral("M/d"));
    return date.toString(QStringLiteral("yy/M/d"));
}
