/*
 * Puts the app's HTTP calls in one form and hands them to the network module, which does the
 * transfers. Each request method asks module() for it, which also hooks up the requestFinished
 * signal the first time, and falls back to failed() when there is none. m_connected records that
 * the module has been reached, so cookie calls and cancelAll() can do nothing instead of opening
 * it. The form helpers turn a map of fields into a body that postForm() sends through postRaw().
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/NetworkModule.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

namespace platform {

namespace {

// The text of one form value. Booleans become 1 or 0, where QVariant's own text would be "true" or
// "false"; floating-point numbers get the fewest digits that read back as the same double, without
// an exponent.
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

} // namespace

// The first match wins when a header is repeated. A missing header and one with an empty value
// both give an empty result.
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
{
}

HttpClient::~HttpClient() = default;

HttpClient &HttpClient::shared()
{
    // Lives on the main thread with the application as parent, wherever it
    // was first asked for.
    static auto *client = [] {
        // The static initialiser runs once even if two threads ask together. The move comes before
        // the parent is set, because Qt refuses to move an object that has a parent, and a parent
        // must live on the same thread as its child, hence the main thread test.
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

NetworkModule *HttpClient::module()
{
    auto *network = networkModule();
    // The flag is set only once there is a module, so after a null the next request asks again,
    // and the hook is installed a single time. The hook holds a weak pointer because it may be
    // called after this client has gone.
    if (network && !m_connected) {
        m_connected = true;
        const QPointer<HttpClient> self(this);
        network->setFinishedHook([self](const QUrl &url) {
            if (self)
                emit self->requestFinished(url);
        });
    }
    return network;
}

HttpClient::Task HttpClient::failed(const QUrl &url, const QObject *context, Completion completion)
{
    // Answers later, as a request that could not be sent does.
    const QPointer<const QObject> guard(context);
    // Kept beside the guard because a null guard alone could mean either no context or one that
    // has been destroyed.
    const bool hasContext = context != nullptr;
    // The zero timer runs the completion from the event loop, after the caller has its return
    // value, so callers never see their completion run inside the request call on this path. The
    // task returned is null, which cancel() and httpStatus() accept.
    QTimer::singleShot(0, this, [guard, hasContext, url, completion = std::move(completion)] {
        if (!completion || (hasContext && !guard))
            return;
        HttpResponse response;
        response.error = Error{QStringLiteral("network unavailable"), kErrorTransport,
                               {{QStringLiteral("url"), url.toString()}}};
        completion(response);
    });
    return {};
}

void HttpClient::clearCookies(const QUrl &url)
{
    // Without the module no request has run, so there is no cookie to clear.
    if (auto *network = m_connected ? networkModule() : nullptr)
        network->clearCookies(url);
}

QByteArray HttpClient::cookieHeader(const QUrl &url) const
{
    // Asked without module(), so that a mere look at the cookies does not open the network module.
    auto *network = m_connected ? networkModule() : nullptr;
    return network ? network->cookieHeader(url) : QByteArray();
}

// Pairs come out in the map's key order, and a list repeats its key for each item: a = "1&2" with
// b = ["x", "y"] gives "a=1%262&b=x&b=y". An empty list adds nothing, while an empty string still
// adds "key=".
QByteArray HttpClient::encodeForm(const QVariantMap &fields)
{
    // Every key and value is percent-encoded as UTF-8 by itself: '&', '=',
    // '+' and '%' inside a value must reach the server as data.
    QByteArray body;
    const auto append = [&body](const QString &key, const QString &value) {
        // After the first pair the body holds at least a '=', so emptiness is a sound test for
        // "first", even with an empty key and value.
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

HttpClient::Task HttpClient::postForm(const QUrl &url, const QVariantMap &fields,
                                      const QObject *context, Completion completion,
                                      const HttpOptions &options)
{
    return postRaw(url, encodeForm(fields), QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"),
                   context, std::move(completion), {}, options);
}

HttpClient::Task HttpClient::postMultipart(const QUrl &url, const QList<HttpPart> &parts,
                                           const QObject *context, Completion completion,
                                           Progress uploadProgress, const HttpOptions &options,
                                           const QList<HttpFilePart> &files)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto *network = module();
    if (!network)
        return failed(url, context, std::move(completion));
    return network->postMultipart(url, parts, files, context, std::move(completion), std::move(uploadProgress),
                                  options);
}

HttpClient::Task HttpClient::postRaw(const QUrl &url, const QByteArray &body,
                                     const QByteArray &contentType, const QObject *context,
                                     Completion completion, Progress uploadProgress,
                                     const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto *network = module();
    if (!network)
        return failed(url, context, std::move(completion));
    // send() takes the upload progress before the download progress; a POST fills the first and
    // get() the second.
    return network->send(NetworkModule::Verb::Post, url, body, contentType, context, std::move(completion),
                         std::move(uploadProgress), {}, options);
}

HttpClient::Task HttpClient::putRaw(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                                    const QObject *context, Completion completion, const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto *network = module();
    if (!network)
        return failed(url, context, std::move(completion));
    return network->send(NetworkModule::Verb::Put, url, body, contentType, context, std::move(completion), {}, {},
                         options);
}

HttpClient::Task HttpClient::get(const QUrl &url, const QObject *context, Completion completion,
                                 Progress downloadProgress, std::optional<qint64> rangeFrom,
                                 const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto *network = module();
    if (!network)
        return failed(url, context, std::move(completion));
    // The caller's options are const, so the header goes into a copy. An offset of 1000 sends
    // "bytes=1000-"; an offset of 0 still sends the header, unlike no offset at all.
    auto ranged = options;
    if (rangeFrom)
        ranged.headers.append({QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(*rangeFrom) + '-'});
    return network->send(NetworkModule::Verb::Get, url, {}, {}, context, std::move(completion), {},
                         std::move(downloadProgress), ranged);
}

HttpClient::Task HttpClient::download(const QUrl &url, const QString &filePath,
                                      const QObject *context, Completion completion,
                                      Progress downloadProgress, const HttpOptions &options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto *network = module();
    if (!network)
        return failed(url, context, std::move(completion));
    return network->download(url, filePath, context, std::move(completion), std::move(downloadProgress), options);
}

HttpClient::Task HttpClient::stream(const QUrl &url, const QObject *context, Completion completion,
                                    qint64 readBufferBytes, HttpOptions options)
{
    ORBIT_CHECK(isMainThread(), return {});
    auto *network = module();
    if (!network)
        return failed(url, context, std::move(completion));
    return network->stream(url, context, std::move(completion), readBufferBytes, options);
}

// The default options of stream(), where a quiet spell between events is normal and the usual 30
// seconds of inactivity must not end the request.
HttpOptions HttpClient::noTimeout()
{
    HttpOptions options;
    options.timeoutMs = 0;
    return options;
}

void HttpClient::cancel(const Task &task)
{
    // A task exists only once the module made it.
    if (task)
        networkModule()->cancel(task.data());
}

void HttpClient::cancelAll()
{
    if (m_connected)
        networkModule()->cancelAll();
}

int HttpClient::httpStatus(const Task &task)
{
    // Also 0 for a null task or one whose reply has been destroyed, so the status has to be read
    // while the task lives.
    return task ? networkModule()->httpStatus(task.data()) : 0;
}

} // namespace platform
