#pragma once

#include "live/LiveRecords.h"

#include "platform/foundation/Error.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

// Booking a live lesson that has not started, and cancelling the booking.
// The reply is applied to the record the request was sent for, whatever
// screen or row shows it by then.
class LiveBooking final
{
public:
    static inline const QString kOrderAction = QStringLiteral("sdOrder_order.action");
    static inline const QString kCancelAction = QStringLiteral("sdOrder_canelOrder.action");
    // Posted (no object) by the lecture lists and "我的学堂" after a booking
    // or a cancelling went through; the lecture tab home reloads today's lessons.
    static inline const QString kChangedNotification = QStringLiteral("ClassPublicCancelOrderNotification");

    enum class Kind { Book, Cancel };
    // `succeeded` when the server said yes; `error` the request layer's, if any.
    using Done = std::function<void(bool succeeded, const std::optional<platform::Error> &error)>;

    LiveBooking() = delete;

    // Sends the request for `record`. On success the record's `type` becomes
    // "ORDER" (book) or empty (cancel) before `done` runs. `done` runs on the
    // main thread, and only while `context` lives (always without a context).
    static void send(Kind kind, const LQEducateLiveRadioModelPtr &record, QObject *context, Done done);
};
