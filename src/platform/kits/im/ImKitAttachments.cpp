// Attachments: written into the kit's folder, uploaded to the server's file
// service before the message goes, downloaded from it only.
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/kits/im/ImStore.h"
#include "platform/net/HttpClient.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QUuid>

namespace platform {

// Writes and uploads the attachments one after the other, then sends.
void ImKit::Private::uploadAttachments(const ImMessagePtr &message, int index, bool thumbnailDone)
{
    // Stepping past the last body is what ends the recursion, so the message is transmitted only
    // after every attachment has its remote address. A message without attachments gets here in
    // the same call, with no request made.
    if (index >= message->bodies.size()) {
        transmit(message);
        return;
    }
    auto &body = message->bodies[index];
    if (!body.hasAttachment()) {
        uploadAttachments(message, index + 1, false);
        return;
    }
    // An image comes through here twice, once before its thumbnail goes up and once before the
    // full file. The second call finds pendingImage empty and the path already in the kit's
    // folder, so it writes nothing and only measures the file again.
    if (!prepareAttachment(*message, index)) {
        finishSend(message, kitError(ImErrorCode::kFailure, QStringLiteral("attachment unreadable")));
        return;
    }
    // An image takes two uploads, the thumbnail first. For a text body followed by an image the
    // calls run (0, false), (1, false) for the thumbnail, (1, true) for the file, and (2, false),
    // which transmits.
    const bool needsThumbnail = body.type == ImBodyType::Image && !thumbnailDone;
    const QString path = needsThumbnail ? body.thumbnailLocalPath : body.localPath;
    upload(path, contentTypeOf(body.type), [this, message, index, needsThumbnail](const QString &url,
                                                                               const std::optional<Error> &error) {
        if (error) {
            finishSend(message, error);
            return;
        }
        // The body is looked up again by index because this runs after the enclosing call has
        // returned. The captured message pointer keeps the list alive until then.
        auto &b = message->bodies[index];
        if (needsThumbnail) {
            b.thumbnailRemotePath = url;
            // The index stays the same and only the flag changes, so the next round uploads the
            // full file of this body.
            uploadAttachments(message, index, true);
        } else {
            b.remotePath = url;
            // The flag goes back to false, or an image in the next body would lose its thumbnail
            // upload.
            uploadAttachments(message, index + 1, false);
        }
    });
}

bool ImKit::Private::prepareAttachment(ImMessage &message, int index)
{
    auto &body = message.bodies[index];
    // The name joins message id and position, counted from one, so the bodies of one message don't
    // overwrite each other: the body at index 0 ends in "-1", the next in "-2".
    const QString base =
        QDir(filesFolder()).filePath(message.messageId + QLatin1Char('-') + QString::number(index + 1));
    if (body.type == ImBodyType::Image && body.pendingImage) {
        const QImage image = *body.pendingImage;
        body.localPath = base + QStringLiteral(".jpg");
        // The quality is a fraction, clamped and then scaled to the 0 to 100 that QImage takes:
        // 0.5 gives 50, 1.7 gives 100 and -0.2 gives 0.
        if (!image.save(body.localPath, "JPEG", int(qBound(0.0, body.pendingQuality, 1.0) * 100)))
            return false;
        // Only an image with a side longer than kThumbnailSide is scaled. The longer side then
        // becomes kThumbnailSide and the other follows in proportion, so a picture twice as wide
        // as high ends up half as high as that. Smaller pictures are never enlarged.
        const QImage thumbnail = image.width() > kThumbnailSide || image.height() > kThumbnailSide
            ? image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image;
        body.thumbnailLocalPath = base + QStringLiteral("_thumb.jpg");
        if (!thumbnail.save(body.thumbnailLocalPath, "JPEG", 80))
            return false;
        body.size = image.size();
        body.thumbnailSize = thumbnail.size();
        // Dropped only after both files are written. Its absence tells the next call that this
        // image is done, and after a failed write it is still there for another try.
        body.pendingImage.reset();
    } else if (!body.localPath.startsWith(filesFolder())) {
        const QString copy = base + QLatin1Char('.') + extensionOf(body.type);
        // QFile::copy refuses to overwrite, so a copy left by an earlier try under the same name
        // has to go first.
        QFile::remove(copy);
        if (!QFile::copy(body.localPath, copy))
            return false;
        body.localPath = copy;
    }
    // Measured on the file in the kit's folder, which is the one uploaded, not on the source it
    // came from.
    body.fileLength = QFileInfo(body.localPath).size();
    // The files are already on this device, so the sender's own message counts as downloaded and
    // needs no fetch.
    body.attachmentDownloadState = ImDownloadState::Successed;
    body.thumbnailDownloadState = ImDownloadState::Successed;
    // QFileInfo gives size 0 for a missing file as well as an empty one, so both are refused here.
    // A file of exactly kMaxAttachmentBytes still passes.
    return body.fileLength > 0 && body.fileLength <= kMaxAttachmentBytes;
}

// Asks the upload service for a place for one file; `done` gets the
// slot's put and get elements, both there unless there is an error.
void ImKit::Private::requestSlot(const QString &fileName, qint64 size, const QString &contentType,
                 std::function<void(const XmlNode *, const XmlNode *, const std::optional<Error> &)> done)
{
    XmlNode request = iq(QStringLiteral("get"), uploadDomain());
    request.add(XmlNode(QStringLiteral("request"), {{QStringLiteral("xmlns"), kNsUpload},
                                                    {QStringLiteral("filename"), fileName},
                                                    {QStringLiteral("size"), QString::number(size)},
                                                    {QStringLiteral("content-type"), contentType}}));
    sendIq(request, [this, done](const XmlNode &reply, const std::optional<Error> &transport) {
        // A transport error wins, and the reply is searched for an error only when there is none.
        const auto error = transport ? transport : iqError(reply);
        const auto *slot = reply.child(QStringLiteral("slot"), kNsUpload);
        const auto *put = slot ? slot->child(QStringLiteral("put")) : nullptr;
        const auto *get = slot ? slot->child(QStringLiteral("get")) : nullptr;
        // A reply that reports no error but lacks either element is still a failure. On success
        // both pointers lead into the reply, so `done` has to copy what it needs before it
        // returns.
        if (error || !put || !get) {
            done(nullptr, nullptr, error ? error : kitError(ImErrorCode::kFailure, QStringLiteral("no upload slot")));
            return;
        }
        // Each granted slot teaches the kit an origin that downloads may use. This happens before
        // `done` runs, because withFileService's waiting callers check fileOrigins from inside it.
        const QUrl getUrl(get->attribute(QStringLiteral("url")));
        if (isWebAddress(getUrl))
            fileOrigins.insert(originOf(getUrl));
        done(put, get, std::nullopt);
    });
}

// Requires a host as well as one of the two schemes, so an empty string, a relative path or a
// local file address all give false. QUrl lowercases the scheme while parsing, so upper case in
// the text doesn't matter.
bool ImKit::Private::isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The port is always written out, 443 for https and 80 otherwise when the address names none. An
// https address without a port and the same host with port 443 therefore compare equal, whatever
// the case of the host and whatever the path.
QString ImKit::Private::originOf(const QUrl &url)
{
    return QStringLiteral("%1://%2:%3")
        .arg(url.scheme(), url.host().toLower())
        .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

// Runs `then` once the upload service's address is known: from a slot of
// our own, or else from one asked for only to learn it (never used).
void ImKit::Private::withFileService(std::function<void()> then)
{
    // With an origin known, `then` runs inside this call; otherwise it runs later, from the
    // probe's answer. Callers have to work with either.
    if (!fileOrigins.isEmpty()) {
        then();
        return;
    }
    // The first caller in the queue sends the probe and later ones only join it: three downloads
    // started together cost one slot request.
    waitingForFileService.append(std::move(then));
    if (waitingForFileService.size() > 1)
        return; // already asked
    // Errors are ignored on purpose of the contract here: the waiting callers run either way, and
    // after a failed probe they simply don't find their origin in fileOrigins.
    requestSlot(QStringLiteral("probe"), 1, QStringLiteral("application/octet-stream"),
                [this](const XmlNode *, const XmlNode *, const std::optional<Error> &) {
                    // The queue is emptied before anything runs, so a caller that comes back to
                    // withFileService starts a new queue instead of growing the list being walked.
                    // It also lets a later call probe again after a failure.
                    const auto waiting = std::exchange(waitingForFileService, {});
                    for (const auto &next : waiting)
                        next();
                });
}

void ImKit::Private::upload(const QString &path, const QString &contentType,
            std::function<void(const QString &, const std::optional<Error> &)> done)
{
    // The slot is asked for with the file's size at this moment, while the contents are read only
    // once the slot is granted. The file has to stay unchanged in between.
    const QFileInfo info(path);
    requestSlot(info.fileName(), info.size(), contentType, [this, path, contentType, done](
                                                               const XmlNode *put, const XmlNode *get,
                                                               const std::optional<Error> &error) {
        if (error) {
            done({}, error);
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            done({}, kitError(ImErrorCode::kFailure, QStringLiteral("attachment unreadable")));
            return;
        }
        // The file service is another party's: the app's cookies stay out of it.
        HttpOptions options;
        options.withCookies = false;
        // The slot's own credentials; the protocol allows these three headers only.
        for (const auto &header : put->children) {
            const QString name = header.attribute(QStringLiteral("name"));
            if (header.name == QLatin1String("header")
                && (name == QLatin1String("Authorization") || name == QLatin1String("Cookie")
                    || name == QLatin1String("Expires")))
                options.headers.append({name.toLatin1(), header.text.trimmed().toUtf8()});
        }
        // Copied out as text because `get` points into the slot reply, which is gone by the time
        // the transfer ends.
        const QString getUrl = get->attribute(QStringLiteral("url"));
        HttpClient::shared().putRaw(QUrl(put->attribute(QStringLiteral("url"))), file.readAll(), contentType.toUtf8(), q,
                                    [getUrl, done](const HttpResponse &response) {
                                        if (response.error)
                                            done({}, kitError(ImErrorCode::kFailure, QStringLiteral("upload failed")));
                                        else
                                            done(getUrl, std::nullopt);
                                    },
                                    options);
    });
}

void ImKit::Private::download(const ImMessagePtr &message, bool thumbnail, Completion completion)
{
    // Only the first body is ever downloaded; a message with an attachment further on is answered
    // as having none. A null message and an empty completion are both accepted.
    if (!message || !message->firstBody() || !message->firstBody()->hasAttachment()) {
        if (completion)
            completion(kitError(ImErrorCode::kFailure, QStringLiteral("no attachment")));
        return;
    }
    auto &body = message->bodies.first();
    const QUrl url(thumbnail ? body.thumbnailRemotePath : body.remotePath);
    // Holds a reference into the message, so it is used only before this function returns. The
    // later callback finds the body again through the message pointer.
    const auto setState = [&body, thumbnail](ImDownloadState s) {
        (thumbnail ? body.thumbnailDownloadState : body.attachmentDownloadState) = s;
    };
    if (!isWebAddress(url)) {
        setState(ImDownloadState::Failed);
        if (completion)
            completion(kitError(ImErrorCode::kFailure, QStringLiteral("bad attachment address")));
        return;
    }
    setState(ImDownloadState::Downloading);
    // Only the upload service holds attachments: an address a sender made
    // up is never fetched (it would tell them we read the message, and from where).
    withFileService([this, message, thumbnail, url, completion] {
        // Scheme, host and port are compared, not the path. When the probe failed the set is
        // empty, and the download ends in the failure below.
        if (fileOrigins.contains(originOf(url))) {
            fetchAttachment(message, thumbnail, url, completion);
            return;
        }
        auto &b = message->bodies.first();
        (thumbnail ? b.thumbnailDownloadState : b.attachmentDownloadState) = ImDownloadState::Failed;
        const Error error = kitError(ImErrorCode::kFailure, QStringLiteral("attachment not on the file service"));
        // The failed state is saved only for a message the store already holds, so a refused
        // download doesn't add one.
        if (store && store->contains(message->messageId))
            store->save(*message, conversationTypeOf(message->messageType));
        if (completion)
            completion(error);
        notify([&](ImChatManagerDelegate *d) { d->didMessageAttachmentsStatusChanged(message, error); });
    });
}

// Called once download has matched the origin. The outcome is recorded on the message first, then
// saved, then told to the completion and the delegates, so whoever hears of it finds state and
// path already set.
void ImKit::Private::fetchAttachment(const ImMessagePtr &message, bool thumbnail, const QUrl &url, Completion completion)
{
    const auto &body = message->bodies.first();
    // Our own name for the file: nothing the sender wrote reaches the disk.
    const QString target = QDir(filesFolder()).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces)
        + (thumbnail ? QStringLiteral("_thumb.jpg") : QLatin1Char('.') + extensionOf(body.type)));
    HttpOptions options;
    options.withCookies = false;
    // The limit for receiving is the same as prepareAttachment's limit for sending.
    options.maxBodyBytes = kMaxAttachmentBytes;
    HttpClient::shared().get(url, q, [this, message, thumbnail, target, completion](const HttpResponse &response) {
        auto &b = message->bodies.first();
        std::optional<Error> error;
        if (response.error) {
            error = kitError(ImErrorCode::kFailure, QStringLiteral("download failed"));
        } else {
            // QFile::write returns the number of bytes written, or -1, so comparing it with the
            // body size catches a partly written file as well as a failed one.
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size())
                error = kitError(ImErrorCode::kFailure, QStringLiteral("cannot write the attachment"));
        }
        // The local path changes only on success. After a failure the state says Failed and the
        // path keeps what it held before.
        if (thumbnail) {
            b.thumbnailDownloadState = error ? ImDownloadState::Failed : ImDownloadState::Successed;
            if (!error)
                b.thumbnailLocalPath = target;
        } else {
            b.attachmentDownloadState = error ? ImDownloadState::Failed : ImDownloadState::Successed;
            if (!error)
                b.localPath = target;
        }
        if (store)
            store->save(*message, conversationTypeOf(message->messageType));
        if (completion)
            completion(error);
        notify([&](ImChatManagerDelegate *d) { d->didMessageAttachmentsStatusChanged(message, error); });
    }, {}, std::nullopt, options);
}

void ImKit::asyncFetchMessage(const ImMessagePtr &message, Completion completion)
{
    d->download(message, false, std::move(completion));
}

void ImKit::asyncFetchMessageThumbnail(const ImMessagePtr &message, Completion completion)
{
    d->download(message, true, std::move(completion));
}

// Answers from the origins learned so far and asks the server nothing, so the same address can
// give false before the first slot is granted and true afterwards.
bool ImKit::isFileServiceAddress(const QUrl &url) const
{
    return Private::isWebAddress(url) && d->fileOrigins.contains(Private::originOf(url));
}

} // namespace platform
