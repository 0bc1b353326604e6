/*
 * Repeats a GET while the server answers that it is busy, then hands the last answer to the
 * caller. get() puts what the repeats need into one shared Attempt and sends it through
 * HttpClient; each answer goes to busyForSeconds(), whose result decides between delivering it and
 * waiting. A wait ends by running the same function again with the retry count raised.
 */
#include "platform/net/BusyRetry.h"

#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <memory>

namespace platform {

std::optional<qint64> BusyRetry::busyForSeconds(const HttpResponse &response)
{
    if (response.httpStatus != 503)
        return std::nullopt;
    const auto value = response.header("Retry-After").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool number = false;
    const auto seconds = value.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    // Not a whole number, so it is read as a date; one already past gives 0 below, not a negative
    // wait.
    const auto when = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    return std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when));
}

void BusyRetry::get(const QUrl &url, const QObject *context, HttpClient::Completion completion,
                    HttpClient::Progress downloadProgress, const HttpOptions &options)
{
    struct Attempt
    {
        QUrl url;
        QPointer<const QObject> context;
        // Tells a context that was never given from one that has since died: the pointer is null
        // in both cases.
        bool hasContext = false;
        HttpClient::Completion completion;
        HttpClient::Progress progress;
        HttpOptions options;
        int retries = 0;
    };
    const auto attempt = std::make_shared<Attempt>(
        Attempt{url, context, context != nullptr, std::move(completion), std::move(downloadProgress), options});
    // Held by the request or the wait under way, never by itself.
    const auto ask = std::make_shared<std::function<void()>>();
    *ask = [attempt, weakAsk = std::weak_ptr<std::function<void()>>(ask)] {
        const auto again = weakAsk.lock();
        if (!again || (attempt->hasContext && !attempt->context))
            return;
        auto &client = HttpClient::shared();
        client.get(attempt->url, attempt->context, [attempt, again, &client](const HttpResponse &response) {
            const auto busy = busyForSeconds(response);
            // The count starts at 0, so at most four requests go out. A server asking for 61
            // seconds gets no second request: its 503 is delivered at once.
            if (!busy || *busy > kMostSeconds || attempt->retries >= kRetries) {
                if (attempt->completion)
                    attempt->completion(response);
                return;
            }
            ++attempt->retries;
            // Never before the time it names (a second at least), and spread
            // over the second after it.
            const auto waitMs = std::max<qint64>(1, *busy) * 1000 + QRandomGenerator::global()->bounded(1000);
            const QObject *holder = attempt->hasContext ? attempt->context.data() : &client;
            // A header of 5 waits 5000 to 5999 ms and one of 0 waits 1000 to 1999; the cap of
            // kMostSeconds keeps the value well inside an int.
            after(int(waitMs), holder, [again] { (*again)(); });
        }, attempt->progress, std::nullopt, attempt->options);
    };
    (*ask)();
}

} // namespace platform
