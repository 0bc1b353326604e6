/*
 * Builds a post from its JSON, decodes its content into text, pictures or a clip, and works out
 * the height of its row. friendWithDict runs the chain: fields, comments, then contentHandle,
 * which ends in calcSize. The heights are stored, not computed on reading, so a change to the
 * comments goes through addDisscuss or removeDisscuss, or has to be followed by calcSize.
 */
#include "feed/LQFriendModel.h"

#include "feed/FeedContent.h"
#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

// Takes a number sent plainly or as a string; a missing key or a string that is no number gives 0.
qint64 integer(const QJsonObject &dict, const char *key)
{
    const QJsonValue value = dict.value(QLatin1String(key));
    return value.isString() ? value.toString().toLongLong() : value.toInteger();
}

// A string counts as true only when it is exactly "1" or "true"; a missing key is false.
bool flag(const QJsonObject &dict, const char *key)
{
    const QJsonValue value = dict.value(QLatin1String(key));
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString() == QLatin1String("1") || value.toString() == QLatin1String("true");
    return value.toInteger() != 0;
}

} // namespace

LQFriendModelPtr LQFriendModel::friendWithDict(const QJsonObject &dict)
{
    auto post = std::make_shared<LQFriendModel>();
    post->content = FeedContent::field(dict, "content");
    post->datetime = FeedContent::field(dict, "datetime");
    post->nick = FeedContent::field(dict, "nick");
    post->userId = FeedContent::field(dict, "userId");
    post->talkRecordId = FeedContent::field(dict, "talkRecordId");
    post->shareToken = FeedContent::field(dict, "shareToken");
    post->picturePath = FeedContent::field(dict, "picturePath");
    // A negative count would wrap to a huge unsigned number, so it is held at 0.
    post->praiseCount = quint64(std::max<qint64>(0, integer(dict, "praiseCount")));
    post->alreadyPraise = flag(dict, "alreadyPraise");
    post->hasAuthority = flag(dict, "hasAuthority");
    post->freezeUserId = integer(dict, "freezeUserId");
    post->roleId = integer(dict, "roleId");
    for (const auto &entry : dict.value(QLatin1String("disscuss")).toArray()) {
        auto discuss = LQDiscussModel::discussWithDict(entry.toObject());
        // The post owns its comments, so a strong pointer back would keep the post alive for ever.
        discuss.refFriendModel = post;
        post->disscuss.append(std::move(discuss));
    }
    // This comes last because the row height sums the cellHeight of the comments just appended.
    post->contentHandle();
    return post;
}

void LQFriendModel::contentHandle()
{
    const FeedContent decoded = FeedContent::decode(content, FeedContent::LegacyThumbnails::WidthQuery,
                                                    FeedContent::Fallback::WithoutPictures);
    contentString = decoded.text;
    contentImageArray = decoded.images;
    contentThumbnailArray = decoded.thumbnails;
    videoModel = decoded.video;
    videoThumbnail = decoded.videoThumbnail;
    calcSize();
}

double LQFriendModel::textHeight(const QString &text)
{
    static thread_local QFont font = UIScreenBounds::systemFont(17);
    const QFontMetricsF metrics(font);
    return std::ceil(
        metrics.boundingRect(QRectF(0, 0, UIScreenBounds::width() - 24, 1e6), Qt::TextWordWrap, text).height());
}

void LQFriendModel::calcSize()
{
    const double width = UIScreenBounds::width();
    contentLabelHeight = textHeight(contentString);
    const auto pictures = contentImageArray.size();
    // A clip settles the height whatever the number of pictures. On a screen 324 wide this gives
    // 300 * 0.618 + 16 = 201.4.
    if (videoModel || pictures == 1) {
        contentImageHeight = (width - 24) * 0.618 + 16;
    } else if (pictures >= 2) {
        // Nine pictures are the most that are laid out.
        const double rows = std::min<qsizetype>(3, (pictures + 2) / 3);
        // The division rounds up, so 4 pictures make 2 rows, and 10 would make 4 but are held at
        // 3. On a screen 364 wide, 2 rows take 6 + 5 + 200 + 8 = 219.
        contentImageHeight = 3 * rows + 5 + rows * (width - 64) / 3 + 8;
    } else {
        contentImageHeight = 0;
    }
    double comments = 0;
    for (const auto &discuss : disscuss)
        comments += discuss.cellHeight;
    commentViewHeight = comments > 0.1 ? comments : 0;
    cellHeightWithoutDiscuss = contentLabelHeight + 64 + contentImageHeight + 38 + 8;
    cellHeight = cellHeightWithoutDiscuss + commentViewHeight + 40;
}

// The comment must arrive with its cellHeight prepared, since calcSize adds that up and does not
// measure the text.
void LQFriendModel::addDisscuss(LQDiscussModel discuss)
{
    disscuss.append(std::move(discuss));
    calcSize();
}

bool LQFriendModel::removeDisscuss(const QString &discussId)
{
    for (qsizetype i = 0; i < disscuss.size(); ++i) {
        if (disscuss.at(i).discussId.toLongLong() == discussId.toLongLong()) {
            disscuss.removeAt(i);
            calcSize();
            return true;
        }
    }
    return false;
}
