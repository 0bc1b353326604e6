#include "platform/net/HttpClient.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace platform {

namespace {

// The default jar keeps its list protected; clearing everything needs it.
class CookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    void clear() { setAllCookies({}); }
};

QString formText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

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

} // namespace

// One request in flight: its callbacks, its timer and, for downloads, its file.
struct HttpExchange
{
    QPointer<const QObject> context;
    bool hasContext = false;
    HttpClient::Completion completion;
    HttpClient::Progress uploadProgress;
    HttpClient::Progress downloadProgress;
    QPointer<QTimer> timer;
    bool timedOut = false;
    bool cancelled = false;
    bool nothingMissing = false; // a resumed download answered 416: the file was whole
    qint64 maxBodyBytes = -1;    // -1: no limit
    bool tooLarge = false;

    // download()
    std::unique_ptr<QFile> file;
    QString filePath;
    qint64 resumeFrom = 0; // bytes already on disk when the request started
    bool writing = false;  // the answer is the file's content (200 or 206)
    qint64 written = 0;    // bytes of this answer written to the file
    std::optional<Error> fileError;

    [[nodiscard]] bool contextAlive() const { return !hasContext || context; }
};

namespace {

const char *const kHttpExchangeProperty = "orbitHttpExchange";

std::shared_ptr<HttpExchange> exchangeOf(const QNetworkReply *reply)
{
    if (!reply)
        return {};
    return reply->property(kHttpExchangeProperty).value<std::shared_ptr<HttpExchange>>();
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new CookieJar(m_manager));
    m_manager->setCache(nullptr);
}

HttpClient::~HttpClient() = default;

HttpClient &HttpClient::shared()
{
    // Lives on the main thread with the application as parent, wherever it
    // was first asked for.
    static auto *client = [] {
        auto *made = new HttpClient;
        if (auto *app = QCoreApplication::instance()) {
            made->moveToThread(app->thread());
            if (isMainThread())
                made->setParent(app);
        }
        return made;
    }();
    return *client;
}

QNetworkAccessManager *HttpClient::manager() const
{
    return m_manager;
}

QNetworkCookieJar *HttpClient::cookieJar() const
{
    return m_manager->cookieJar();
}

void HttpClient::clearCookies(const QUrl &url)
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

QByteArray HttpClient::encodeForm(const QVariantMap &fields)
{
    // Every key and value is percent-encoded as UTF-8 by itself: '&', '=',
    // '+' and '%' inside a value must reach the server as data.
    QByteArray body;
    const auto append = [&body](const QString &key, const QString &value) {
        if (!body.isEmpty())
            body.append('&');
        body.append(QUrl::toPercentEncoding(key));
        body.append('=');
        body.append(QUrl::toPercentEncoding(value));
    };
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().metaType().id() == QMetaType::QStringList
            || it.value().metaType().id() == QMetaType::QVariantList) {
            for (const auto &item : it.value().toList())
                append(it.key(), formText(item));
        } else {
            append(it.key(), formText(it.value()));
        }
    }
    return body;
}

namespace {

QNetworkRequest makeRequest(const QUrl &url, const HttpOptions &options)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &header : options.headers)
        request.setRawHeader(header.first, header.second);
    return request;
}

void restartTimer(HttpExchange &exchange)
{
    if (exchange.timer)
        exchange.timer->start();
}

HttpResponse responseOf(QNetworkReply *reply, HttpExchange &exchange)
{
    HttpResponse response;
    response.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    // An aborted reply (cancel, timeout) is closed and has nothing to read.
    if ((!exchange.file || !exchange.writing) && reply->isOpen())
        response.body = reply->readAll();
    const auto url = reply->request().url();

    if (exchange.cancelled) {
        response.error = makeError(HttpClient::kErrorCancelled, QStringLiteral("cancelled"), url);
    } else if (exchange.tooLarge) {
        response.body.clear();
        response.error = makeError(HttpClient::kErrorTooLarge, QStringLiteral("reply too large"), url,
                                   {{QStringLiteral("limit"), exchange.maxBodyBytes}});
    } else if (exchange.timedOut) {
        response.error = makeError(HttpClient::kErrorTimeout, QStringLiteral("timed out"), url);
    } else if (exchange.fileError) {
        response.error = exchange.fileError;
    } else if (response.httpStatus != 0 && !isSuccess(response.httpStatus)) {
        response.error = makeError(HttpClient::kErrorHttpStatus,
                                   QStringLiteral("HTTP status %1").arg(response.httpStatus), url,
                                   {{QStringLiteral("httpStatus"), response.httpStatus}});
    } else if (reply->error() != QNetworkReply::NoError) {
        response.error = makeError(HttpClient::kErrorTransport, reply->errorString(), url,
                                   {{QStringLiteral("networkError"), int(reply->error())}});
    } else if (response.httpStatus == 0 && reply->url().scheme().startsWith(QLatin1String("http"))) {
        response.error = makeError(HttpClient::kErrorTransport, QStringLiteral("no HTTP answer"), url);
    } else if (HttpClient::endedShort(reply, exchange.writing ? exchange.written : response.body.size())) {
        response.error = makeError(HttpClient::kErrorTransport,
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

// A request that failed before it was sent still answers later, like any other.
void failLater(const QObject *context, HttpClient::Completion completion, const Error &error)
{
    const QPointer<const QObject> guard(context);
    const bool hasContext = context != nullptr;
    QTimer::singleShot(0, &HttpClient::shared(), [guard, hasContext, completion = std::move(completion), error] {
        if (!completion || (hasContext && !guard))
            return;
        HttpResponse response;
        response.error = error;
        completion(response);
    });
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

} // namespace

HttpClient::Task HttpClient::postForm(const QUrl &url, const QVariantMap &fields,
                                      const QObject *context, Completion completion,
                                      const HttpOptions &options)
{
    auto request = makeRequest(url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    ORBIT_CHECK(isMainThread(), return {});
    auto *reply = m_manager->post(request, encodeForm(fields));
    return track(reply, context, std::move(completion), {}, {}, options);
}

HttpClient::Task HttpClient::postMultipart(const QUrl &url, const QList<HttpPart> &parts,
                                           const QObject *context, Completion completion,
                                           Progress uploadProgress, const HttpOptions &options,
                                           const QList<HttpFilePart> &files)
{
    ORBIT_CHECK(isMainThread(), return {});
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
            const auto error = makeError(kErrorFile, file->errorString(), url, {{QStringLiteral("path"), part.path}});
            delete multiPart;
            failLater(context, std::move(completion), error);
            return {};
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

HttpClient::Task HttpClient::postRaw(const QUrl &url, const QByteArray &body,
                                     const QByteArray &contentType, const QObject *context,
                                     Completion completion, Progress uploadProgress,
                                     const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto request = makeRequest(url, options);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    auto *reply = m_manager->post(request, body);
    return track(reply, context, std::move(completion), std::move(uploadProgress), {}, options);
}

HttpClient::Task HttpClient::get(const QUrl &url, const QObject *context, Completion completion,
                                 Progress downloadProgress, std::optional<qint64> rangeFrom,
                                 const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto request = makeRequest(url, options);
    if (rangeFrom)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(*rangeFrom) + '-');
    auto *reply = m_manager->get(request);
    return track(reply, context, std::move(completion), {}, std::move(downloadProgress), options);
}

HttpClient::Task HttpClient::download(const QUrl &url, const QString &filePath,
                                      const QObject *context, Completion completion,
                                      Progress downloadProgress, const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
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
            exchange->fileError = makeError(kErrorHttpStatus, QStringLiteral("unexpected Content-Range"),
                                            reply->request().url(), {{QStringLiteral("httpStatus"), status}});
            reply->abort();
            return;
        }
        if (!resumed)
            exchange->resumeFrom = 0;
        const auto mode = resumed ? QIODevice::WriteOnly | QIODevice::Append
                                  : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!exchange->file->open(mode)) {
            exchange->fileError = makeError(kErrorFile, exchange->file->errorString(),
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
            exchange->fileError = makeError(kErrorFile, exchange->file->errorString(),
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

HttpClient::Task HttpClient::track(QNetworkReply *reply, const QObject *context,
                                   Completion completion, Progress uploadProgress,
                                   Progress downloadProgress, const HttpOptions &options,
                                   std::shared_ptr<HttpExchange> exchange)
{
    if (!exchange)
        exchange = std::make_shared<HttpExchange>();
    exchange->context = context;
    exchange->hasContext = context != nullptr;
    exchange->completion = std::move(completion);
    exchange->uploadProgress = std::move(uploadProgress);
    exchange->downloadProgress = std::move(downloadProgress);
    reply->setProperty(kHttpExchangeProperty, QVariant::fromValue(exchange));
    exchange->maxBodyBytes = options.maxBodyBytes.value_or(exchange->file ? -1 : HttpOptions::kDefaultMaxBodyBytes);
    if (exchange->maxBodyBytes >= 0) {
        // Ended as soon as the reply says (or shows) it is longer: the limit,
        // not the sender, decides how much is held.
        const auto endIfTooLarge = [reply, exchange](qint64 received) {
            const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (exchange->tooLarge || (received <= exchange->maxBodyBytes && declared <= exchange->maxBodyBytes))
                return;
            exchange->tooLarge = true;
            reply->abort();
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [endIfTooLarge] { endIfTooLarge(0); });
        connect(reply, &QNetworkReply::downloadProgress, reply, [endIfTooLarge](qint64 done, qint64) { endIfTooLarge(done); });
    }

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
    connect(reply, &QNetworkReply::downloadProgress, reply, [exchange](qint64 done, qint64 total) {
        restartTimer(*exchange);
        if (exchange->downloadProgress && exchange->contextAlive())
            exchange->downloadProgress(done, total);
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, exchange] {
        if (exchange->timer)
            exchange->timer->stop();
        reply->deleteLater();
        auto completion = std::exchange(exchange->completion, {});
        if (!completion || !exchange->contextAlive())
            return;
        auto response = responseOf(reply, *exchange);
        if (exchange->nothingMissing && response.httpStatus == 416)
            response.error.reset(); // a resumed download that had nothing left to fetch
        completion(response);
    });
    return Task(reply);
}

bool HttpClient::endedShort(const QNetworkReply *reply, qint64 received)
{
    // A compressed answer declares the length of what was sent, not of what
    // Qt hands on, so it is not counted.
    const auto encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    return declared.isValid() && received < declared.toLongLong();
}

void HttpClient::cancel(const Task &task)
{
    if (!task || task->isFinished())
        return;
    if (const auto exchange = exchangeOf(task.data()))
        exchange->cancelled = true;
    task->abort();
}

} // namespace platform
