#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace platform {

// How a request ended when no answer of the server's ends it.
namespace HttpErrorCode {
constexpr int kTransport = -1001;
constexpr int kTimeout = -1002;
constexpr int kCancelled = -999;
constexpr int kHttpStatus = -1011; // userInfo "httpStatus"
constexpr int kFile = -1012;       // local file could not be written
constexpr int kTooLarge = -1103;   // the reply went past its kind's limit
} // namespace HttpErrorCode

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
    // False for a service of another party's: the app's cookies are neither
    // sent to it nor taken from it.
    bool withCookies = true;
};

} // namespace platform
