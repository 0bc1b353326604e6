/*
 * Turns a notice's JSON into a model that is ready to show, with its text, pictures and row
 * heights. noticeWithDict maps the fields, then contentHandle interprets the body and derives the
 * heights the cells lay out with. The derived values are not updated by themselves, so
 * contentHandle has to run again when the content or the pupils change.
 */
#include "notices/NoticeModel.h"

#include "notices/NoticeSupport.h"
#include "platform/foundation/RecordMapper.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Registers the pupil record during static initialisation, before a notice holding pupils is
// mapped.
const bool kRegistered = [] {
    platform::RecordMapper::registerRecord<NoticeStudentsModel>();
    return true;
}();

} // namespace

NoticeStudentsModel NoticeStudentsModel::studentsWithDict(const QJsonObject &dict)
{
    return platform::RecordMapper::fromJson<NoticeStudentsModel>(dict);
}

NoticeModel NoticeModel::noticeWithDict(const QJsonObject &dict)
{
    (void)kRegistered;
    auto notice = platform::RecordMapper::fromJson<NoticeModel>(dict);
    notice.contentHandle();
    return notice;
}

// Accepts three forms of body: a JSON array, a JSON object, or plain text. Content that is neither
// array nor object, such as 123 or a broken piece of JSON, is kept as the text itself.
NoticeModel::Body NoticeModel::readBody(const QString &content)
{
    Body body;
    QJsonParseError error{};
    const auto document = content.isEmpty() ? QJsonDocument() : QJsonDocument::fromJson(content.toUtf8(), &error);
    if (document.isArray()) {
        // The first element is the text and the rest are pictures: ["Hi","a.jpg","b.jpg"] gives
        // the text Hi and two images. Thumbnails are not set in this form.
        const auto array = document.array();
        if (!array.isEmpty() && array.first().isString())
            body.text = array.first().toString();
        for (qsizetype i = 1; i < array.size(); ++i)
            body.images.append(array.at(i).toString());
        return body;
    }
    if (document.isObject()) {
        const auto object = document.object();
        body.text = object.value(QStringLiteral("text")).toString();
        QStringList thumbnails;
        for (const auto &entry : object.value(QStringLiteral("pic_urls")).toArray()) {
            const auto pic = entry.toObject();
            const auto image = pic.value(QStringLiteral("image"));
            const auto thumbnail = pic.value(QStringLiteral("thumbnail_pic"));
            // Each entry adds one item to both lists, so an index means the same picture in
            // either. If one address is missing the other stands in for it; if both are, empty
            // strings hold the place.
            if (image.isString()) {
                body.images.append(image.toString());
                thumbnails.append(thumbnail.isString() ? thumbnail.toString() : image.toString());
            } else if (thumbnail.isString()) {
                body.images.append(thumbnail.toString());
                thumbnails.append(thumbnail.toString());
            } else {
                body.images.append(QString(QLatin1String("")));
                thumbnails.append(QString(QLatin1String("")));
            }
        }
        body.thumbnails = thumbnails;
        return body;
    }
    body.text = content;
    body.thumbnails = QStringList();
    return body;
}

double NoticeModel::pupilGridHeight(qsizetype pupils)
{
    if (pupils < 1)
        return 0;
    // Five pupils need two rows: 40 * 2 + 4 = 84.
    return 40.0 * std::ceil(double(pupils) / 4.0) + 4;
}

double NoticeModel::textSize(const QString &text)
{
    // The 60 matches the side margins of the text label in NoticeFirstCell; if they differ, the
    // text wraps differently from what was measured.
    return NoticeSupport::textHeight(text, 14.05, NoticeSupport::screenWidth() - 60);
}

NoticeModel::Body NoticeModel::shownBody(const QString &content)
{
    auto body = readBody(content);
    if (!body.images.isEmpty() && body.text.isEmpty())
        body.text = kPictureNoticeText;
    if (body.text.isEmpty() && body.images.isEmpty())
        body.text = kNoContentText;
    return body;
}

void ClassNoticeRecord::showBody(const QString &body)
{
    const auto shown = NoticeModel::shownBody(body);
    contentString = shown.text;
    contentImageArray = shown.images;
    contentThumbnailArray = shown.thumbnails;
    // Measured after the fallback text is in place, so a notice without text of its own still gets
    // room for the line shown.
    contentLabelHeight = NoticeModel::textSize(contentString);
    contentImageHeight = contentImageArray.isEmpty() ? 0 : 100;
}

void NoticeModel::contentHandle()
{
    showBody(content);
    // The 80 covers the parts of NoticeFirstCell around text and pictures: 34 above, a gap of 8,
    // buttons of 28 and 10 below. The pupil grid is not included and has its own height.
    cellHeight = contentLabelHeight + contentImageHeight + 80;
    studentsViewHeight = pupilGridHeight(students.size());
}
