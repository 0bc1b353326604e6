/*
 * Ties a request to the sign-in session it starts in, then sorts its reply into failure or
 * acceptance.
 */
#include "service/SessionRequest.h"

#include "service/LQHttpDownload.h"
#include "service/SignInSession.h"

namespace SessionRequest {

void downloadAccepted(const QString &action, const QVariantMap &param,
                      std::function<void(const platform::Error &)> failure,
                      std::function<void(const QJsonObject &reply)> accepted)
{
    LQHttpDownload::download(
        action, param,
        [failure = std::move(failure), accepted = std::move(accepted), session = SignInSession::current()](
            const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            // The number was captured when the request was made. A renew() since then makes it
            // differ, and both callbacks are skipped.
            if (!SignInSession::isCurrent(session))
                return;
            if (const auto reply = LQHttpDownload::acceptedReply(json, error, failure))
                accepted(*reply);
        });
}

} // namespace SessionRequest
