/*
 * Sends a booking or a cancelling to the server and, once it is accepted, writes the result into
 * the shared record before telling the caller.
 */
#include "live/LiveBooking.h"

#include "service/LQHttpDownload.h"

#include <QJsonDocument>
#include <QPointer>

void LiveBooking::send(Kind kind, const LQEducateLiveRadioModelPtr &record, QObject *context, Done done)
{
    // Without a record nothing is sent and `done` is not called.
    if (!record)
        return;
    QPointer<QObject> guard(context);
    // A null guard alone could mean either that no context was given or that it has been
    // destroyed; this flag tells them apart.
    const bool guarded = context != nullptr;
    LQHttpDownload::eduDownload(
        kind == Kind::Book ? kOrderAction : kCancelAction,
        {{QStringLiteral("liveId"), liverecords::liveIdFormValue(record->liveId)}},
        [record, kind, guard, guarded, done = std::move(done)](const QByteArray &, const QJsonDocument &json,
                                                      const std::optional<platform::Error> &error) {
            const bool succeeded = !error && LQHttpDownload::statusOf(json) == 1;
            // The server's booking holds whether or not the screen is still there.
            if (succeeded)
                record->type = kind == Kind::Book ? QString::fromLatin1(liverecords::kOrderType) : QString();
            if ((guard || !guarded) && done)
                done(succeeded, error);
        });
}
