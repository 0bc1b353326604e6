#pragma once

#include "platform/net/HttpClient.h"

#include <optional>

namespace platform {

// GETs of pictures from servers that may be too busy to make one now: an
// answer 503 with "Retry-After" is asked again once that time has passed (a
// little later, so that a screen of pictures does not come back all at
// once), up to kRetries times and only while the server asks to wait at
// most kMostSeconds. Main thread only, as HttpClient.
class BusyRetry final
{
public:
    static constexpr int kRetries = 3;
    static constexpr qint64 kMostSeconds = 60;

    // HttpClient::get() waiting out a busy server; the completion has the last
    // answer. No task: it is dropped, waits included, with `context`.
    static void get(const QUrl &url, const QObject *context, HttpClient::Completion completion,
                    HttpClient::Progress downloadProgress = {}, const HttpOptions &options = {});

    // The seconds a busy server (503) asks to be left alone ("Retry-After",
    // in seconds or as a date); none when it is not busy or names no time.
    [[nodiscard]] static std::optional<qint64> busyForSeconds(const HttpResponse &response);
};

} // namespace platform
