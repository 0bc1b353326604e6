/*
 * Uploads a list of pictures one after another and reports the batch through its success or
 * failure callback. Each step scales, optionally stamps and encodes one picture on a pool thread,
 * then goes back to the main thread to post it to the image server or the school server. The reply
 * handler records the picture's two results and starts the next step. A picture that yields no
 * data is skipped, while a network or server error ends the batch. The worker gets copies of what
 * it needs and touches no member of the task.
 */
#include "service/THCImageUploadTask.h"

#include "platform/foundation/Dispatch.h"
#include "platform/net/HttpClient.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/OrbitCampusService.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "util/UIImageUtil.h"

#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

const QString kNothingToUpload = QStringLiteral("没有要上传的图片");

QImage finish(const QImage &image, bool watermark)
{
    return watermark ? THCImageUploadTask::addOrbitCampusWatermask(image) : image;
}

// QUrl also calls relative text valid, so a host and an http or https scheme are required as well.
bool isUsableServerUrl(const QString &text)
{
    const QUrl url(text);
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

THCImageUploadTask::THCImageUploadTask(QObject *parent)
    : QObject(parent)
{
}

// A picture at least 1.68 times as high as wide keeps its shape and is narrowed to 720; any other
// gets an 850 by 850 box. So 1080 x 2400 (ratio 2.22) gives 720 x 1600, 600 x 1200 stays as it is,
// and 4000 x 3000 gives the box. An empty result tells the callers to produce no data.
QSize THCImageUploadTask::targetSizeFor(const QSize &shown)
{
    const qint64 w = shown.width();
    const qint64 h = shown.height();
    if (w <= 0 || h <= 0)
        return {};
    if (double(h) / double(w) >= 1.68) {
        if (w > 720)
            return QSize(720, int(std::lround(double(h) * 720.0 / double(w))));
        return shown;
    }
    return QSize(850, 850);
}

QByteArray THCImageUploadTask::imageDataForAsset(const QString &path, bool watermark)
{
    const auto target = targetSizeFor(UIImageUtil::fileDisplaySize(path));
    if (target.isEmpty())
        return {};
    // Only the target's longer side is passed on: 1600 for a 1080 x 2400 photo, 850 for a 4000 x
    // 3000 one.
    const auto image = OrbitCampusService::thumbnailForAsset(path, std::max(target.width(), target.height()));
    return UIImageUtil::jpegData(finish(image, watermark), kJpegQuality);
}

QByteArray THCImageUploadTask::imageDataForUIImage(const QImage &image, bool watermark)
{
    if (image.isNull())
        return {};
    const auto target = targetSizeFor(image.size());
    if (target.isEmpty())
        return {};
    const auto resized = UIImageUtil::resizedImageWithContentMode(
        image, int(UIImageUtil::ContentMode::AspectFit), target, UIImageUtil::InterpolationQuality::Default);
    // The stamp goes on after scaling, so its size is chosen for the picture that is uploaded, not
    // for the original.
    return UIImageUtil::jpegData(finish(resized, watermark), kJpegQuality);
}

QImage THCImageUploadTask::watermarkIcon()
{
    // Built once and shared by later calls. Initialisation of a local static is thread-safe, which
    // matters because pictures are stamped on pool threads. The first path that loads wins.
    static const QImage icon = [] {
        for (const auto &path : {QStringLiteral(":/images/oc_watermask_icon.png"),
                                 QStringLiteral(":/images/oc_watermask_icon.svg"),
                                 QStringLiteral(":/oc_watermask_icon.png")}) {
            QImage found(path);
            if (!found.isNull())
                return found;
        }
        // Without the artwork the stamp is drawn here, at the artwork's size.
        QImage drawn(QSize(120, 36), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without this the area outside the rounded corners
        // would show them.
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0, 0, 0, 90));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(drawn.rect(), 8, 8);
        QFont font;
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 220));
        painter.drawText(drawn.rect(), Qt::AlignCenter, QStringLiteral("OrbitCampus"));
        return drawn;
    }();
    return icon;
}

// Puts the stamp 10 pixels from the right and bottom edges, at 0.8 of its size when the longer
// side is under 600. With a 120 x 36 icon, a 500 x 400 picture gets a 96 x 28.8 stamp at (394,
// 361.2).
QImage THCImageUploadTask::addOrbitCampusWatermask(const QImage &image)
{
    if (image.isNull())
        return image;
    const auto icon = watermarkIcon();
    const int longer = image.width() > image.height() ? image.width() : image.height();
    const double scale = longer < 600 ? 0.8 : 1.0;
    const QSizeF stamp(icon.width() * scale, icon.height() * scale);
    const QRectF rect(image.width() - stamp.width() - 10, image.height() - stamp.height() - 10,
                      stamp.width(), stamp.height());
    return UIImageUtil::watermarkWithImage(image, icon, rect);
}

void THCImageUploadTask::startUploadOperation()
{
    m_startTime = QDateTime::currentDateTime();
    step();
}

// Moves the batch forward as a side effect, so one extra call would lose a picture. Returns -1 for
// an empty list or once the last picture has been handed out.
qint64 THCImageUploadTask::nextSubTaskIndex()
{
    if (m_uploadImageArray.isEmpty())
        return -1;
    ++m_currentIndex;
    return m_currentIndex < m_uploadImageArray.size() ? m_currentIndex : -1;
}

void THCImageUploadTask::step()
{
    const auto index = nextSubTaskIndex();
    if (index < 0) {
        end();
        return;
    }
    // Counts the pictures already dealt with, skipped ones included: index 2 of 4 gives 0.5.
    m_uploadProgress = double(index) / double(m_uploadImageArray.size());
    m_uploadProgressSingle = 0;
    const auto item = m_uploadImageArray.at(index);
    const bool watermark = m_watermaskOption.has_value();
    QPointer<THCImageUploadTask> self(this);
    QThreadPool::globalInstance()->start([self, item, index, watermark] {
        QByteArray data;
        if (item.typeId() == QMetaType::QImage)
            data = imageDataForUIImage(item.value<QImage>(), watermark);
        else if (item.typeId() == QMetaType::QString)
            data = imageDataForAsset(item.toString(), watermark);
        platform::dispatchMain([self, index, data] {
            // The task may be gone by the time the encoding is done. The QPointer is null then,
            // where a captured plain pointer would dangle.
            if (!self)
                return;
            if (data.isEmpty())
                self->step(); // not a picture, or unreadable: skipped
            else
                self->send(index, data);
        });
    });
}

void THCImageUploadTask::send(qint64 index, const QByteArray &data)
{
    if (m_isUploadToImageServer)
        sendToImageServer(index, data);
    else
        sendToSchoolServer(index, data);
}

void THCImageUploadTask::sendToImageServer(qint64 index, const QByteArray &data)
{
    const auto server = Preference::defaultPreference().imageServerUrl();
    // Checked before anything is sent; an unusable address ends the whole batch, since each
    // picture would go to the same place.
    if (!isUsableServerUrl(server)) {
        fail(platform::Error{QStringLiteral("图片服务器地址无效"), -1, {}});
        return;
    }
    platform::HttpClient::shared().postRaw(
        QUrl(server), data, QByteArrayLiteral("jpg"), this,
        [this, server](const platform::HttpResponse &response) {
            if (response.error) {
                fail(*response.error);
                return;
            }
            // A body that is not JSON gives an empty object here, which then fails the checks
            // below like a refused upload.
            const auto json = QJsonDocument::fromJson(response.body).object();
            const auto ret = json.value(QStringLiteral("ret"));
            // Takes either true or a non-zero number as success; a missing flag or a text value
            // counts as failure.
            const bool good = ret.isBool() ? ret.toBool() : (ret.isDouble() && ret.toDouble() != 0);
            const auto md5 = json.value(QStringLiteral("info")).toObject().value(QStringLiteral("md5")).toString();
            // The digest becomes part of an address: only hex digits are taken.
            static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,128}$"));
            if (!good || !hex.match(md5).hasMatch()) {
                fail(OCServiceStatusCode::errorWithCode(0));
                return;
            }
            // No separator is added between address and digest, so the configured address must
            // bring its own. The thumbnail is the same address with a size query and needs no
            // second upload.
            const auto image = server + md5;
            succeedPicture(image, image + QStringLiteral("?w=200&h=200"));
        },
        [this, index](qint64 done, qint64 total) { reportProgress(index, done, total); });
}

void THCImageUploadTask::sendToSchoolServer(qint64 index, const QByteArray &data)
{
    const QUrl url(ServiceConfig::urlForAction(ServiceConfig::mainBase(), QStringLiteral("file_uploadImage.action")));
    const QList<platform::HttpPart> parts{
        {QStringLiteral("imageFileName"), QByteArrayLiteral("image.jpg"), {}, {}},
        {QStringLiteral("image"), data,
         QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"),
         QStringLiteral("image/jpeg")},
    };
    platform::HttpClient::shared().postMultipart(
        url, parts, this,
        [this](const platform::HttpResponse &response) {
            if (response.error) {
                fail(*response.error);
                return;
            }
            const auto json = QJsonDocument::fromJson(response.body);
            // An empty or malformed body gives a null document and is reported as "no data" before
            // any status is read from it.
            if (json.isNull()) {
                fail(OCServiceStatusCode::errorWithCode(OCServiceStatusCode::kNoDataStatus));
                return;
            }
            const auto status = LQHttpDownload::statusOf(json);
            if (status != 1) {
                fail(OCServiceStatusCode::errorWithCode(status));
                return;
            }
            const auto object = json.object();
            succeedPicture(object.value(QStringLiteral("fileName")).toString(),
                           object.value(QStringLiteral("thumbnailFileName")).toString());
        },
        [this, index](qint64 done, qint64 total) { reportProgress(index, done, total); });
}

// Overall progress is the finished pictures plus the sent share of this one: index 1 of 4, half
// sent, gives (1 + 0.5) / 4 = 0.375. A total of zero or less is ignored, as there is nothing to
// divide by.
void THCImageUploadTask::reportProgress(qint64 index, qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    m_uploadProgressSingle = std::clamp(double(done) / double(total), 0.0, 1.0);
    if (m_progress) {
        m_progress((double(index) + m_uploadProgressSingle) / double(m_uploadImageArray.size()), index,
                   m_uploadProgressSingle);
    }
}

// Both lists grow together, so equal positions belong to the same picture. Skipped pictures leave
// no gap, so positions can differ from those in the input list.
void THCImageUploadTask::succeedPicture(const QString &image, const QString &thumbnail)
{
    m_retImagePathArray.append(image);
    m_retThumbnailPathArray.append(thumbnail);
    step();
}

// Ends the batch at once: later pictures are not tried, and results already collected are not
// passed on.
void THCImageUploadTask::fail(const platform::Error &error)
{
    m_endTime = QDateTime::currentDateTime();
    if (m_failure)
        m_failure(error);
    // Deferred because this runs inside the task's own methods and reply handlers, which still
    // have to return.
    deleteLater();
}

// One stored picture is enough for success; failure is reported only when no picture produced a
// result.
void THCImageUploadTask::end()
{
    m_endTime = QDateTime::currentDateTime();
    // A batch always ends with a call, also when its last pictures were skipped.
    if (!m_retImagePathArray.isEmpty()) {
        if (m_success)
            m_success(m_retImagePathArray, m_retThumbnailPathArray);
    } else if (m_failure) {
        m_failure(platform::Error{kNothingToUpload, kNothingToUploadCode, {}});
    }
    deleteLater();
}
