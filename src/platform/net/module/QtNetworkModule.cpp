// The app's network module: HTTP, the network monitor and TCP probes of Qt
// Network behind the interface in NetworkModule.h. Built as a module of its
// own and opened with the first request, so the program itself never links
// Qt Network (and the Kerberos, proxy and resolver libraries it brings).
#include "platform/net/NetworkModule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHttpMultiPart>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace platform {

// One request in flight: its callbacks, its timer and, for downloads, its file.
struct HttpExchange
{
    QPointer<const QObject> context;
    bool hasContext = false;
    NetworkModule::Completion completion;
    NetworkModule::Progress uploadProgress;
    NetworkModule::Progress downloadProgress;
    QPointer<QTimer> timer;
    bool timedOut = false;
    bool cancelled = false;
    bool nothingMissing = false; // a resumed download answered 416: the file was whole
    qint64 maxBodyBytes = -1;    // -1: no limit
    bool tooLarge = false;
    bool streamed = false; // the caller reads the answer from the reply itself

    // download()
    std::unique_ptr<QFile> file;
    QString filePath;
    qint64 resumeFrom = 0; // bytes already on disk when the request started
    bool writing = false;  // the answer is the file's content (200 or 206)
    qint64 written = 0;    // bytes of this answer written to the file
    std::optional<Error> fileError;

    [[nodiscard]] bool contextAlive() const { return !hasContext || context; }
};

} // namespace platform

namespace {

using platform::Error;
using platform::HttpExchange;
using platform::HttpFilePart;
using platform::HttpOptions;
using platform::HttpPart;
using platform::HttpResponse;
using platform::NetworkModule;
namespace HttpErrorCode = platform::HttpErrorCode;

// The default jar keeps its list protected; clearing everything needs it.
class CookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    void clear() { setAllCookies({}); }
};

// Content-Disposition parameters are quoted strings: a quote or a line break
// from a caller's file name must not end them or start a new header.
QByteArray quotedParameter(const QString &text)
{
    auto bytes = text.toUtf8();
    bytes.replace('"', "%22");
    bytes.replace('\r', "");
    bytes.replace('\n', "");
    return bytes;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

Error makeError(int code, const QString &message, const QUrl &url, QVariantMap extra = {})
{
    extra.insert(QStringLiteral("url"), url.toString());
    return Error{message, code, extra};
}

bool isMainThread()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QNetworkRequest makeRequest(const QUrl &url, const HttpOptions &options)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!options.withCookies) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    for (const auto &header : options.headers)
        request.setRawHeader(header.first, header.second);
    return request;
}

void restartTimer(HttpExchange &exchange)
{
    if (exchange.timer)
        exchange.timer->start();
}

// Qt can end a reply without an error when the server closes the connection
// halfway through the body, if the last bytes and the close arrive together
// (on a busy phone): true when `received` falls short of the length the
// server declared.
bool endedShort(const QNetworkReply *reply, qint64 received)
{
    // A compressed answer declares the length of what was sent, not of what
    // Qt hands on, so it is not counted.
    const auto encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    return declared.isValid() && received < declared.toLongLong();
}

HttpResponse responseOf(QNetworkReply *reply, HttpExchange &exchange)
{
    HttpResponse response;
    response.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    // An aborted reply (cancel, timeout) is closed and has nothing to read;
    // a streamed one is read by its caller.
    if ((!exchange.file || !exchange.writing) && !exchange.streamed && reply->isOpen())
        response.body = reply->readAll();
    const auto url = reply->request().url();

    if (exchange.cancelled) {
        response.error = makeError(HttpErrorCode::kCancelled, QStringLiteral("cancelled"), url);
    } else if (exchange.tooLarge) {
        response.body.clear();
        response.error = makeError(HttpErrorCode::kTooLarge, QStringLiteral("reply too large"), url,
                                   {{QStringLiteral("limit"), exchange.maxBodyBytes}});
    } else if (exchange.timedOut) {
        response.error = makeError(HttpErrorCode::kTimeout, QStringLiteral("timed out"), url);
    } else if (exchange.fileError) {
        response.error = exchange.fileError;
    } else if (response.httpStatus != 0 && !isSuccess(response.httpStatus)) {
        response.error = makeError(HttpErrorCode::kHttpStatus,
                                   QStringLiteral("HTTP status %1").arg(response.httpStatus), url,
                                   {{QStringLiteral("httpStatus"), response.httpStatus}});
    } else if (reply->error() != QNetworkReply::NoError) {
        response.error = makeError(HttpErrorCode::kTransport, reply->errorString(), url,
                                   {{QStringLiteral("networkError"), int(reply->error())}});
    } else if (response.httpStatus == 0 && reply->url().scheme().startsWith(QLatin1String("http"))) {
        response.error = makeError(HttpErrorCode::kTransport, QStringLiteral("no HTTP answer"), url);
    } else if (!exchange.streamed
               && endedShort(reply, exchange.writing ? exchange.written : response.body.size())) {
        response.error = makeError(HttpErrorCode::kTransport,
                                   QStringLiteral("the connection closed before the whole answer arrived"), url);
    }
    return response;
}

// A resumed download that the server refuses with 416 is complete when the
// file already holds every byte the server has.
bool alreadyComplete(QNetworkReply *reply, const HttpExchange &exchange)
{
    const auto range = reply->rawHeader("Content-Range"); // "bytes */N"
    const auto slash = range.lastIndexOf('/');
    if (slash < 0)
        return false;
    bool ok = false;
    const qint64 total = range.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok && total == exchange.resumeFrom;
}

// The first byte of "bytes a-b/N"; -1 when the header says otherwise.
qint64 rangeStart(const QByteArray &contentRange)
{
    const auto text = contentRange.trimmed();
    if (!text.startsWith("bytes "))
        return -1;
    const auto dash = text.indexOf('-');
    bool ok = false;
    const qint64 start = text.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok && dash > 6 ? start : -1;
}

NetworkModule::Link linkOf(const QNetworkInformation *info)
{
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkModule::Link::Disconnected;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular
            ? NetworkModule::Link::Cellular
            : NetworkModule::Link::WiFi;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return NetworkModule::Link::Unknown;
}

class QtNetwork final : public QObject, public NetworkModule
{
public:
    explicit QtNetwork(QObject *parent)
        : QObject(parent)
        , m_manager(new QNetworkAccessManager(this))
    {
        m_manager->setCookieJar(new CookieJar(m_manager));
        m_manager->setCache(nullptr);
    }

    QIODevice *send(Verb verb, const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                    const QObject *context, Completion completion, Progress uploadProgress,
                    Progress downloadProgress, const HttpOptions &options) override
    {
        auto request = makeRequest(url, options);
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkReply *reply = nullptr;
        switch (verb) {
        case Verb::Get:
            reply = m_manager->get(request);
            break;
        case Verb::Post:
            reply = m_manager->post(request, body);
            break;
        case Verb::Put:
            reply = m_manager->put(request, body);
            break;
        }
        return track(reply, context, std::move(completion), std::move(uploadProgress), std::move(downloadProgress),
                     options);
    }

    QIODevice *postMultipart(const QUrl &url, const QList<HttpPart> &parts, const QList<HttpFilePart> &files,
                             const QObject *context, Completion completion, Progress uploadProgress,
                             const HttpOptions &options) override
    {
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        const auto header = [](const QString &name, const QString &fileName, const QString &contentType) {
            QHttpPart httpPart;
            QByteArray disposition = "form-data; name=\"" + quotedParameter(name) + '"';
            if (!fileName.isEmpty()) {
                disposition += "; filename=\"" + quotedParameter(fileName) + '"';
                const auto type = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
                httpPart.setHeader(QNetworkRequest::ContentTypeHeader, type.toLatin1());
            } else if (!contentType.isEmpty()) {
                httpPart.setHeader(QNetworkRequest::ContentTypeHeader, contentType.toLatin1());
            }
            httpPart.setRawHeader("Content-Disposition", disposition);
            return httpPart;
        };
        for (const auto &part : parts) {
            auto httpPart = header(part.name, part.fileName, part.contentType);
            httpPart.setBody(part.data);
            multiPart->append(httpPart);
        }
        for (const auto &part : files) {
            auto *file = new QFile(part.path, multiPart);
            if (!file->open(QIODevice::ReadOnly)) {
                const auto error = makeError(HttpErrorCode::kFile, file->errorString(), url,
                                             {{QStringLiteral("path"), part.path}});
                delete multiPart;
                failLater(context, std::move(completion), error);
                return nullptr;
            }
            auto httpPart = header(part.name, part.fileName.isEmpty() ? QFileInfo(part.path).fileName() : part.fileName,
                                   part.contentType);
            httpPart.setBodyDevice(file);
            multiPart->append(httpPart);
        }
        auto *reply = m_manager->post(makeRequest(url, options), multiPart);
        multiPart->setParent(reply);
        return track(reply, context, std::move(completion), std::move(uploadProgress), {}, options);
    }

    QIODevice *download(const QUrl &url, const QString &filePath, const QObject *context, Completion completion,
                        Progress downloadProgress, const HttpOptions &options) override
    {
        auto exchange = std::make_shared<HttpExchange>();
        exchange->filePath = filePath;
        exchange->file = std::make_unique<QFile>(filePath);
        const QFileInfo info(filePath);
        exchange->resumeFrom = info.exists() ? info.size() : 0;
        QDir().mkpath(info.absolutePath());

        auto request = makeRequest(url, options);
        if (exchange->resumeFrom > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(exchange->resumeFrom) + '-');
        // Compressed transfer would make byte offsets meaningless for resuming.
        request.setRawHeader("Accept-Encoding", "identity");
        auto *reply = m_manager->get(request);

        const auto openFile = [reply, exchange] {
            if (exchange->writing || exchange->fileError)
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // 206: the rest of the file. 200: the whole file, so start it again.
            const bool resumed = status == 206 && exchange->resumeFrom > 0;
            if (status != 200 && !(status == 206 && exchange->resumeFrom > 0))
                return;
            // A piece that does not start where the file ends would leave a hole
            // or a repeat in it: nothing is written.
            if (resumed && rangeStart(reply->rawHeader("Content-Range")) != exchange->resumeFrom) {
                exchange->fileError = makeError(HttpErrorCode::kHttpStatus, QStringLiteral("unexpected Content-Range"),
                                                reply->request().url(), {{QStringLiteral("httpStatus"), status}});
                reply->abort();
                return;
            }
            if (!resumed)
                exchange->resumeFrom = 0;
            const auto mode = resumed ? QIODevice::WriteOnly | QIODevice::Append
                                      : QIODevice::WriteOnly | QIODevice::Truncate;
            if (!exchange->file->open(mode)) {
                exchange->fileError = makeError(HttpErrorCode::kFile, exchange->file->errorString(),
                                                reply->request().url(),
                                                {{QStringLiteral("path"), exchange->filePath}});
                reply->abort();
                return;
            }
            exchange->writing = true;
        };
        const auto drain = [reply, exchange, openFile] {
            openFile();
            if (!exchange->writing)
                return; // an error answer stays in the reply for the response body
            const auto chunk = reply->readAll();
            exchange->written += chunk.size();
            if (!chunk.isEmpty() && exchange->file->write(chunk) != chunk.size()) {
                exchange->fileError = makeError(HttpErrorCode::kFile, exchange->file->errorString(),
                                                reply->request().url(),
                                                {{QStringLiteral("path"), exchange->filePath}});
                exchange->writing = false;
                reply->abort();
            }
        };
        // On the headers already, so progress counts from the right base.
        connect(reply, &QNetworkReply::metaDataChanged, reply, openFile);
        connect(reply, &QNetworkReply::readyRead, reply, drain);
        // Before the completion: the last bytes are written and the file closed.
        connect(reply, &QNetworkReply::finished, reply, [reply, exchange, drain] {
            if (!exchange->cancelled && !exchange->timedOut)
                drain();
            exchange->file->close();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 416 && alreadyComplete(reply, *exchange))
                exchange->nothingMissing = true;
        });

        Progress progress;
        if (downloadProgress) {
            // The exchange keeps this callback: a strong capture would keep both alive forever.
            const std::weak_ptr<HttpExchange> weak = exchange;
            progress = [weak, downloadProgress = std::move(downloadProgress)](qint64 done, qint64 total) {
                const auto held = weak.lock();
                const qint64 base = held ? held->resumeFrom : 0;
                downloadProgress(base + done, total < 0 ? -1 : base + total);
            };
        }
        return track(reply, context, std::move(completion), {}, std::move(progress), options, exchange);
    }

    QIODevice *stream(const QUrl &url, const QObject *context, Completion completion, qint64 readBufferBytes,
                      const HttpOptions &options) override
    {
        auto request = makeRequest(url, options);
        request.setTransferTimeout(0);
        auto *reply = m_manager->get(request);
        reply->setReadBufferSize(readBufferBytes);
        auto exchange = std::make_shared<HttpExchange>();
        exchange->streamed = true;
        HttpOptions unbounded = options;
        unbounded.maxBodyBytes = -1;
        return track(reply, context, std::move(completion), {}, {}, unbounded, exchange);
    }

    void cancel(QIODevice *device) override
    {
        auto *reply = qobject_cast<QNetworkReply *>(device);
        if (!reply || reply->isFinished())
            return;
        if (const auto exchange = m_exchanges.value(reply).lock())
            exchange->cancelled = true;
        reply->abort();
    }

    void cancelAll() override
    {
        for (auto *reply : m_manager->findChildren<QNetworkReply *>())
            cancel(reply);
    }

    int httpStatus(const QIODevice *device) const override
    {
        const auto *reply = qobject_cast<const QNetworkReply *>(device);
        return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

    QByteArray cookieHeader(const QUrl &url) const override
    {
        QByteArray header;
        for (const auto &cookie : m_manager->cookieJar()->cookiesForUrl(url)) {
            if (!header.isEmpty())
                header += "; ";
            header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        return header;
    }

    void clearCookies(const QUrl &url) override
    {
        auto *jar = m_manager->cookieJar();
        if (url.isEmpty()) {
            if (auto *own = dynamic_cast<CookieJar *>(jar)) {
                own->clear();
                return;
            }
        }
        const auto cookies = url.isEmpty() ? QList<QNetworkCookie>() : jar->cookiesForUrl(url);
        for (const auto &cookie : cookies)
            jar->deleteCookie(cookie);
    }

    void setFinishedHook(std::function<void(const QUrl &url)> hook) override { m_finishedHook = std::move(hook); }

    bool watchLink(QObject *context, std::function<void(Link link)> changed) override
    {
        if (!QNetworkInformation::loadDefaultBackend())
            return false;
        auto *info = QNetworkInformation::instance();
        if (!info)
            return false;
        const auto report = [info, changed] { changed(linkOf(info)); };
        connect(info, &QNetworkInformation::reachabilityChanged, context, report);
        connect(info, &QNetworkInformation::transportMediumChanged, context, report);
        // The first report arrives later, as it does from the system's monitor.
        QTimer::singleShot(0, context, report);
        return true;
    }

    void probeTcp(const QString &host, quint16 port, int timeoutMs, QObject *context,
                  std::function<void(bool reachable)> settled) override
    {
        auto *probe = new QTcpSocket(this);
        const QPointer<QObject> guard(context);
        const auto settle = [probe, guard, settled](bool reachable) {
            if (probe->property("settled").toBool())
                return;
            probe->setProperty("settled", true);
            probe->abort();
            probe->deleteLater();
            if (guard)
                settled(reachable);
        };
        connect(probe, &QTcpSocket::connected, probe, [settle] { settle(true); });
        connect(probe, &QTcpSocket::errorOccurred, probe, [settle] { settle(false); });
        QTimer::singleShot(timeoutMs, probe, [settle] { settle(false); });
        probe->connectToHost(host, port);
    }

private:
    // A request that failed before it was sent still answers later, like any other.
    void failLater(const QObject *context, Completion completion, const Error &error)
    {
        const QPointer<const QObject> guard(context);
        const bool hasContext = context != nullptr;
        QTimer::singleShot(0, this, [guard, hasContext, completion = std::move(completion), error] {
            if (!completion || (hasContext && !guard))
                return;
            HttpResponse response;
            response.error = error;
            completion(response);
        });
    }

    QIODevice *track(QNetworkReply *reply, const QObject *context, Completion completion, Progress uploadProgress,
                     Progress downloadProgress, const HttpOptions &options,
                     std::shared_ptr<HttpExchange> exchange = {})
    {
        if (!exchange)
            exchange = std::make_shared<HttpExchange>();
        exchange->context = context;
        exchange->hasContext = context != nullptr;
        exchange->completion = std::move(completion);
        exchange->uploadProgress = std::move(uploadProgress);
        exchange->downloadProgress = std::move(downloadProgress);
        // Kept beside the reply rather than as a property of it: a property costs
        // a request more than any other step of its setting up.
        m_exchanges.insert(reply, exchange);
        exchange->maxBodyBytes = options.maxBodyBytes.value_or(exchange->file ? -1 : HttpOptions::kDefaultMaxBodyBytes);
        // Ended as soon as the reply says (or shows) it is longer: the limit,
        // not the sender, decides how much is held.
        const auto endIfTooLarge = [reply, exchange](qint64 received) {
            if (exchange->maxBodyBytes < 0 || exchange->tooLarge)
                return;
            const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (received <= exchange->maxBodyBytes && declared <= exchange->maxBodyBytes)
                return;
            exchange->tooLarge = true;
            reply->abort();
        };
        if (exchange->maxBodyBytes >= 0)
            connect(reply, &QNetworkReply::metaDataChanged, reply, [endIfTooLarge] { endIfTooLarge(0); });

        if (options.timeoutMs > 0) {
            // An inactivity timeout: a long transfer that keeps moving is not cut off.
            exchange->timer = new QTimer(reply);
            exchange->timer->setSingleShot(true);
            exchange->timer->setInterval(options.timeoutMs);
            connect(exchange->timer, &QTimer::timeout, reply, [reply, exchange] {
                exchange->timedOut = true;
                reply->abort();
            });
            exchange->timer->start();
        }

        connect(reply, &QNetworkReply::uploadProgress, reply, [exchange](qint64 done, qint64 total) {
            restartTimer(*exchange);
            // Qt ends an upload with (0, 0), which would read as "nothing sent".
            if (done == 0 && total == 0)
                return;
            if (exchange->uploadProgress && exchange->contextAlive())
                exchange->uploadProgress(done, total);
        });
        // One connection for the limit, the timeout and the caller: each costs every request.
        connect(reply, &QNetworkReply::downloadProgress, reply, [exchange, endIfTooLarge](qint64 done, qint64 total) {
            endIfTooLarge(done);
            restartTimer(*exchange);
            if (exchange->downloadProgress && exchange->contextAlive())
                exchange->downloadProgress(done, total);
        });
        connect(reply, &QNetworkReply::finished, reply, [this, reply, exchange] {
            m_exchanges.remove(reply);
            if (exchange->timer)
                exchange->timer->stop();
            reply->deleteLater();
            auto completion = std::exchange(exchange->completion, {});
            if (completion && exchange->contextAlive()) {
                auto response = responseOf(reply, *exchange);
                if (exchange->nothingMissing && response.httpStatus == 416)
                    response.error.reset(); // a resumed download that had nothing left to fetch
                completion(response);
            }
            if (m_finishedHook)
                m_finishedHook(reply->request().url());
        });
        return reply;
    }

    QNetworkAccessManager *const m_manager;
    // Each reply's exchange until the reply has finished (for cancel()).
    QHash<const QObject *, std::weak_ptr<HttpExchange>> m_exchanges;
    std::function<void(const QUrl &url)> m_finishedHook;
};

} // namespace

extern "C" Q_DECL_EXPORT platform::NetworkModule *orbitNetwork()
{
    // Lives on the main thread with the application as parent, as the
    // requests it serves.
    static QtNetwork *const network = [] {
        auto *app = QCoreApplication::instance();
        auto *made = new QtNetwork(isMainThread() ? app : nullptr);
        if (app && !isMainThread())
            made->moveToThread(app->thread());
        return made;
    }();
    return network;
}
