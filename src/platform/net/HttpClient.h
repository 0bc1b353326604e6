#pragma once

#include "platform/net/HttpTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform {

class NetworkModule;

// The app's HTTP client on one connection manager with one cookie jar, in the
// network module (NetworkModule.h), which the first request opens; a machine
// where it cannot be opened fails every request with kErrorTransport.
// Call it from the main thread only (the manager lives there). Every completion
// and progress callback runs on the main thread; a completion comes exactly
// once per request (also for cancel(), with error code kErrorCancelled, from
// inside cancel()) unless `context` is gone first; a null context means "always
// deliver". A status outside 200-299 is an error (kErrorHttpStatus) and the
// body is still delivered. `timeoutMs` is an inactivity timeout: a transfer
// that keeps moving is not cut off. No HTTP cache.
class HttpClient final : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const HttpResponse &)>;
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // The reply: to cancel, to ask its status and, for a stream, to read.
    using Task = QPointer<QIODevice>;

    static constexpr int kErrorTransport = HttpErrorCode::kTransport;
    static constexpr int kErrorTimeout = HttpErrorCode::kTimeout;
    static constexpr int kErrorCancelled = HttpErrorCode::kCancelled;
    static constexpr int kErrorHttpStatus = HttpErrorCode::kHttpStatus;
    static constexpr int kErrorFile = HttpErrorCode::kFile;
    static constexpr int kErrorTooLarge = HttpErrorCode::kTooLarge;

    static HttpClient &shared();

    void clearCookies(const QUrl &url = {}); // empty url: every cookie
    // The "Cookie" header value the jar holds for `url`, empty without one.
    [[nodiscard]] QByteArray cookieHeader(const QUrl &url) const;

    // application/x-www-form-urlencoded, UTF-8, percent-encoded.
    Task postForm(const QUrl &url, const QVariantMap &fields, const QObject *context,
                  Completion completion, const HttpOptions &options = {});
    [[nodiscard]] static QByteArray encodeForm(const QVariantMap &fields);

    // The file parts follow the others.
    Task postMultipart(const QUrl &url, const QList<HttpPart> &parts, const QObject *context,
                       Completion completion, Progress uploadProgress = {},
                       const HttpOptions &options = {}, const QList<HttpFilePart> &files = {});

    Task postRaw(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                 const QObject *context, Completion completion, Progress uploadProgress = {},
                 const HttpOptions &options = {});
    Task putRaw(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                const QObject *context, Completion completion, const HttpOptions &options = {});

    // GET; with `rangeFrom` a "Range: bytes=N-" header is sent.
    Task get(const QUrl &url, const QObject *context, Completion completion,
             Progress downloadProgress = {}, std::optional<qint64> rangeFrom = std::nullopt,
             const HttpOptions &options = {});

    // Downloads into `filePath`, resuming a partial file with a Range request
    // (a 200 answer to a ranged request starts the file again). The response
    // body stays empty; the file holds the data.
    Task download(const QUrl &url, const QString &filePath, const QObject *context,
                  Completion completion, Progress downloadProgress = {},
                  const HttpOptions &options = {});

    // A GET whose answer stays in the task for the caller to read as it
    // arrives (an event stream): on the task's readyRead, up to
    // `readBufferBytes` unread at a time (0: no bound). No limit on its length
    // and, unless `options` set one, no timeout; the completion's body is
    // empty, and the task can still be read from inside it.
    Task stream(const QUrl &url, const QObject *context, Completion completion, qint64 readBufferBytes = 0,
                HttpOptions options = noTimeout());

    static void cancel(const Task &task);
    // Every request in flight, as cancel() ends each (the process's end).
    void cancelAll();
    // The answer's HTTP status; 0 until its headers came.
    [[nodiscard]] static int httpStatus(const Task &task);

    ~HttpClient() override;

signals:
    // Each request's address, once its completion has run (or would have,
    // had its context lived) and its task is about to go.
    void requestFinished(const QUrl &url);

private:
    // One per process (shared()): the module it opens tells one client of
    // each request's end.
    explicit HttpClient(QObject *parent = nullptr);
    [[nodiscard]] static HttpOptions noTimeout();
    // The module, connected to this client on first use; null without one.
    [[nodiscard]] NetworkModule *module();
    Task failed(const QUrl &url, const QObject *context, Completion completion);

    bool m_connected = false;
};

} // namespace platform
