// The homework records: required fields, decoding of the content bodies and
// the row heights, computed once when a record is filled.
#include "homework/HomeworkLook.h"
#include "homework/LQTaskInfoCommentModel.h"
#include "homework/LQTaskInfoPraiseModel.h"
#include "homework/OCAssignmentsModel.h"
#include "homework/OCCompleteAssignmentModel.h"
#include "platform/foundation/RecordMapper.h"

#include <QJsonArray>

namespace {

// Runs during static initialisation, so the discussion record type is registered before a reply is
// decoded.
const bool kRegistered = [] {
    platform::RecordMapper::registerRecord<OCAssignmentDisscussModel>();
    return true;
}();

bool hasVideoPath(const OCContentModel &content)
{
    const auto video = content.videoModel();
    return video && !video->videoPath.isEmpty();
}

// Accepts a string or a number, since an id may come as either: 42 and "42" both give "42".
// Anything else, a missing key included, gives a null string, which the height code tells apart
// from an empty one.
QString text(const QJsonObject &dict, const char *key)
{
    const auto value = dict.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

// Yields 0 for a missing key, a negative number or a string that does not parse, so 0 cannot be
// told from "no value".
quint64 unsignedValue(const QJsonObject &dict, const char *key)
{
    const auto value = dict.value(QLatin1String(key));
    if (value.isString())
        return value.toString().toULongLong();
    const auto number = value.toInteger(-1);
    return number < 0 ? 0 : quint64(number);
}

} // namespace

// Null contents collapse the row to 0, while empty contents still get the fixed 64 (28 + 10 + 21 +
// 5). A text measured at 35 gives a row of 99.
void OCAssignmentDisscussModel::disscussContentHandle()
{
    if (contents.isNull()) {
        cellHeight = 0;
        return;
    }
    contentLabelHeight = disscussTextSize(contents);
    cellHeight = contentLabelHeight + 28 + 10 + 21 + 5;
}

double OCAssignmentDisscussModel::disscussTextSize(const QString &text)
{
    return HomeworkLook::measure(text, HomeworkLook::screenWidth() - 16);
}

// Refuses the whole entry when a required field is unusable. The four ids and counts may be
// numbers or non-empty strings; the three text fields must be strings but may be empty.
std::optional<OCAssignmentsModel> OCAssignmentsModel::fromReply(const QJsonObject &entry)
{
    Q_UNUSED(kRegistered);
    for (const char *key : {"assignmentId", "classId", "completaCount", "teacherId"}) {
        const auto value = entry.value(QLatin1String(key));
        if (!value.isDouble() && !(value.isString() && !value.toString().isEmpty()))
            return std::nullopt;
    }
    for (const char *key : {"content", "date", "assignmentType"}) {
        if (!entry.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    return platform::RecordMapper::fromJson<OCAssignmentsModel>(entry);
}

bool OCAssignmentsModel::hasVideo() const
{
    return hasVideoPath(contentModel);
}

double OCAssignmentsModel::textSize(const QString &text)
{
    return HomeworkLook::measure(text, HomeworkLook::screenWidth() - 20);
}

// Worked at a screen width of 375: one picture, or a clip without thumbnails, takes 339 / 1.5 + 8
// = 234; several take 323 / 3 + 20, about 127.7. With a text measured at 35, the label height is
// 43 and the one-picture row 43 + 234 + 110 = 387. More thumbnails than three add no height, as
// they share one line.
void OCAssignmentsModel::contentHandle()
{
    const double width = HomeworkLook::screenWidth();
    const double textHeight = textSize(contentModel.text()) + 8;
    const auto thumbnails = contentModel.thumbnailArray().size();
    double imageHeight = 0;
    if (thumbnails == 1 || (thumbnails == 0 && hasVideo()))
        imageHeight = (width - 20 - 16) / 1.5 + 8;
    else if (thumbnails > 1)
        imageHeight = (width - 32 - 20) / 3 + 20;
    cellHeight = float(textHeight + imageHeight + 60 + 10 + 40);
    contentLabelHeight = float(textHeight);
    contentImageHeight = float(imageHeight);
}

std::optional<OCCompleteAssignmentModel> OCCompleteAssignmentModel::fromReply(const QJsonObject &entry)
{
    Q_UNUSED(kRegistered);
    // An empty array is accepted; a missing or null one refuses the entry.
    if (!entry.value(QLatin1String("disscussList")).isArray())
        return std::nullopt;
    return platform::RecordMapper::fromJson<OCCompleteAssignmentModel>(entry);
}

bool OCCompleteAssignmentModel::hasVideo() const
{
    return hasVideoPath(contentModel);
}

double OCCompleteAssignmentModel::textSize(const QString &text)
{
    return HomeworkLook::measure(text, HomeworkLook::screenWidth() - 24);
}

// The six leading spaces narrow the first line and are part of the measured text. They also keep
// an empty review from taking measure's early return of 0.
double OCCompleteAssignmentModel::reviewTextSize(const QString &text)
{
    return HomeworkLook::measure(QStringLiteral("      %1").arg(text), HomeworkLook::screenWidth() - 16);
}

// Null and "0" take no room; any other value takes 24.
double OCCompleteAssignmentModel::starAreaHeight(const QString &hearts)
{
    return !hearts.isNull() && hearts != QLatin1String("0") ? 24 : 0;
}

// Corrects the row height by the difference instead of measuring everything again. Going from "0"
// to "3" adds 24, from "3" to "5" adds nothing, so repeated calls do not pile up. It relies on
// contentHandle having set both heights.
void OCCompleteAssignmentModel::setReviewedHearts(const QString &hearts)
{
    fewStar = hearts;
    const double before = fewStarContentViewHeight;
    fewStarContentViewHeight = starAreaHeight(hearts);
    cellHeight += fewStarContentViewHeight - before;
}

// Every part is set afresh before the sum, so a second run gives the same result. At a width of
// 375 one picture takes 351 / 1.58 + 10, about 232.2, and several take 343 / 3 + 10, about 124.3.
void OCCompleteAssignmentModel::contentHandle()
{
    const double width = HomeworkLook::screenWidth();
    contentLabelHeight = textSize(contentModel.text());
    const auto thumbnails = contentModel.thumbnailArray().size();
    contentImageHeight = 0;
    if (thumbnails == 1 || (thumbnails == 0 && hasVideo()))
        contentImageHeight = (width - 24) / 1.58 + 10;
    else if (thumbnails > 1)
        contentImageHeight = (width - 8 - 24) / 3 + 10;
    // Without a review the row still needs room for the placeholder sentence, so that is measured
    // instead.
    reviewContentHeight = reviewContent.isNull() ? reviewTextSize(QStringLiteral("老师暂未点评"))
                                                 : reviewTextSize(reviewContent);
    fewStarContentViewHeight = starAreaHeight(fewStar);
    commentViewHeight = 0;
    // Only the first three comments are measured and counted; later ones are left untouched here.
    for (qsizetype i = 0; i < disscussList.size() && i < 3; ++i) {
        disscussList[i].disscussContentHandle();
        commentViewHeight += disscussList[i].cellHeight;
    }
    // The fixed parts come to 191 and are added to the measured heights, so this sum has to come
    // last.
    cellHeight = contentLabelHeight + 62 + contentImageHeight + reviewContentHeight + fewStarContentViewHeight
        + commentViewHeight + 60 + 30 + 5 + 5 + 9 + 20;
}

LQTaskInfoPraiseModel LQTaskInfoPraiseModel::infoPraiseWithDict(const QJsonObject &dict)
{
    LQTaskInfoPraiseModel model;
    model.praiseAssignmentsId = unsignedValue(dict, "praiseAssignmentsId");
    model.datetime = text(dict, "datetime");
    model.nick = text(dict, "nick");
    model.picturePath = text(dict, "picturePath");
    model.completaId = text(dict, "completaId");
    model.userId = unsignedValue(dict, "userId");
    return model;
}

LQTaskInfoCommentModel LQTaskInfoCommentModel::infoCommentWithDict(const QJsonObject &dict)
{
    LQTaskInfoCommentModel model;
    model.completaId = text(dict, "completaId");
    model.contents = dict.contains(QLatin1String("contents")) ? text(dict, "contents") : QString();
    model.userId = unsignedValue(dict, "userId");
    model.picturePath = text(dict, "picturePath");
    model.nick = text(dict, "nick");
    model.discussDatetime = text(dict, "discussDatetime");
    model.discussAssignmentsId = unsignedValue(dict, "discussAssignmentsId");
    // Runs after contents is filled, because the heights are taken from it.
    model.contentHandle();
    return model;
}

// Null contents leave both heights as they were. Otherwise the row is the text plus 59: a text
// measured at 35 gives 94.
void LQTaskInfoCommentModel::contentHandle()
{
    if (contents.isNull())
        return;
    contentsHeight = textSize(contents);
    cellHeight = contentsHeight + 28 + 10 + 21;
}

double LQTaskInfoCommentModel::textSize(const QString &text)
{
    return HomeworkLook::measure(text, HomeworkLook::screenWidth() - 16);
}
