#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkReply;

namespace platform {

struct HttpExchange;

struct HttpResponse
{
    int httpStatus = 0; // 0 when no HTTP answer came
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<Error> error; // transport failure, timeout, or a status outside 200-299

    [[nodiscard]] QByteArray header(const QByteArray &name) const; // case-insensitive
};

struct HttpPart
{
    QString name;
    QByteArray data;
    QString fileName;    // empty: a plain field part
    QString contentType; // default "application/octet-stream" for file parts
};

// A file part whose body is read from `path` as it is sent, never held in
// memory; a file that cannot be opened fails the request with kErrorFile.
struct HttpFilePart
{
    QString name;
    QString path;
    QString fileName;
    QString contentType;
};

struct HttpOptions
{
    // The server's replies (JSON, small pictures) are kept in memory; a longer
    // one ends with kErrorTooLarge instead of taking the app's memory.
    static constexpr qint64 kDefaultMaxBodyBytes = 32 * 1024 * 1024;

    int timeoutMs = 30000;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The most a reply kept in memory may hold; download() streams to its
    // file and is limited only when this is set to a value of the caller's.
    std::optional<qint64> maxBodyBytes;
};

// The app's HTTP client on one QNetworkAccessManager with one cookie jar.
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
    using Task = QPointer<QNetworkReply>;

    static constexpr int kErrorTransport = -1001;
    static constexpr int kErrorTimeout = -1002;
    static constexpr int kErrorCancelled = -999;
    static constexpr int kErrorHttpStatus = -1011; // userInfo "httpStatus"
    static constexpr int kErrorFile = -1012;       // local file could not be written
    static constexpr int kErrorTooLarge = -1103;   // the reply went past its kind's limit

    static HttpClient &shared();

    [[nodiscard]] QNetworkAccessManager *manager() const;
    [[nodiscard]] QNetworkCookieJar *cookieJar() const;
    void clearCookies(const QUrl &url = {}); // empty url: every cookie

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

    static void cancel(const Task &task);

    // Qt can end a reply without an error when the server closes the
    // connection halfway through the body, if the last bytes and the close
    // arrive together (on a busy phone): true when `received` falls short of
    // the length the server declared. Every request here is checked already;
    // a reply made on another manager asks this itself.
    [[nodiscard]] static bool endedShort(const QNetworkReply *reply, qint64 received);

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

private:
    Task track(QNetworkReply *reply, const QObject *context, Completion completion,
               Progress uploadProgress, Progress downloadProgress, const HttpOptions &options,
               std::shared_ptr<HttpExchange> exchange = {});

    QNetworkAccessManager *const m_manager;
};

} // namespace platform
