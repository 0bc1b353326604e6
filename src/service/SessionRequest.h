#pragma once

#include "platform/foundation/Error.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Requests for the signed-in user's own records.
namespace SessionRequest {

// LQHttpDownload::download with LQHttpDownload::acceptedReply: `accepted`
// gets the reply object, `failure` the error; neither runs once the session
// the request was made in has ended.
void downloadAccepted(const QString &action, const QVariantMap &param,
                      std::function<void(const platform::Error &)> failure,
                      std::function<void(const QJsonObject &reply)> accepted);

} // namespace SessionRequest
