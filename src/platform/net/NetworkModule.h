#pragma once

#include "platform/net/HttpTypes.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class QIODevice;
class QObject;
class QString;
class QUrl;

namespace platform {

// Qt Network behind the app's own interface, in a module of the app's own
// opened with the first request: Qt Network and the Kerberos, proxy and
// resolver libraries it brings cost each start more than the rest of the
// app's libraries together, and the first screen needs none of them.
// HttpClient, Reachability and the chat kit are its callers; see HttpClient
// for what each request promises. Main thread only.
class NetworkModule
{
public:
    using Completion = std::function<void(const HttpResponse &)>;
    using Progress = std::function<void(qint64 done, qint64 total)>;

    enum class Verb { Get, Post, Put };
    // The link to the network as the system reports it.
    enum class Link { Unknown, Disconnected, WiFi, Cellular };

    virtual ~NetworkModule() = default;

    // The reply, to cancel, to ask its status and (for a stream) to read.
    virtual QIODevice *send(Verb verb, const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                            const QObject *context, Completion completion, Progress uploadProgress,
                            Progress downloadProgress, const HttpOptions &options) = 0;
    // Null (the completion comes later with the error) when a file cannot be read.
    virtual QIODevice *postMultipart(const QUrl &url, const QList<HttpPart> &parts, const QList<HttpFilePart> &files,
                                     const QObject *context, Completion completion, Progress uploadProgress,
                                     const HttpOptions &options) = 0;
    virtual QIODevice *download(const QUrl &url, const QString &filePath, const QObject *context,
                                Completion completion, Progress downloadProgress, const HttpOptions &options) = 0;
    // A GET whose answer stays in the reply for the caller to read as it
    // arrives, holding at most `readBufferBytes` (0: no bound) unread.
    virtual QIODevice *stream(const QUrl &url, const QObject *context, Completion completion,
                              qint64 readBufferBytes, const HttpOptions &options) = 0;
    virtual void cancel(QIODevice *reply) = 0;
    virtual void cancelAll() = 0;
    // 0 until the answer's headers came.
    [[nodiscard]] virtual int httpStatus(const QIODevice *reply) const = 0;

    // The "Cookie" header value the jar holds for `url`, empty without one.
    [[nodiscard]] virtual QByteArray cookieHeader(const QUrl &url) const = 0;
    virtual void clearCookies(const QUrl &url) = 0; // empty url: every cookie
    // Runs with each request's address once its completion has run (or
    // would have, had its context lived).
    virtual void setFinishedHook(std::function<void(const QUrl &url)> hook) = 0;

    // `changed` with each report of the system's network monitor, the first
    // one later on the event loop, for as long as `context` lives. False when
    // the system has no monitor (usual in containers): nothing is reported.
    virtual bool watchLink(QObject *context, std::function<void(Link link)> changed) = 0;

    // Whether a TCP connection to `host`:`port` opens within `timeoutMs`,
    // told once, unless `context` is gone first.
    virtual void probeTcp(const QString &host, quint16 port, int timeoutMs, QObject *context,
                          std::function<void(bool reachable)> settled) = 0;
};

// The module, opened on the first call; null (with one warning) when it
// cannot be opened, which the callers treat as a machine without a network.
[[nodiscard]] NetworkModule *networkModule();

} // namespace platform

// The module's one exported function: its interface, made on the first call.
using OrbitNetworkEntry = platform::NetworkModule *();
