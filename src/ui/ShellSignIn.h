#pragma once

#include "platform/foundation/Error.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The login exchange with the school server ("user_login.action" with the
// phone, the password's MD5, role, device id and device type). The automatic
// login, the sign-in screen and the screen tour all use it.
namespace ShellSignIn {

using Finish = std::function<void(qint64 status, const QJsonObject &reply, const std::optional<platform::Error> &error)>;

// Posts the login form; `finish` gets the status (0 on a failed request).
void postLogin(const QString &userName, const QString &password, Finish finish);

// What follows an interactive login the server answered with 1. The sign-in
// screen owns these steps and installs them here, so that signing in without
// the screen runs the very same ones.
using Completion = std::function<void(const QString &userName, const QString &password, const QJsonObject &reply)>;
void setInteractiveCompletion(Completion completion);
[[nodiscard]] bool hasInteractiveCompletion();

// The login exchange, then the installed completion: `done` gets nullopt on
// success or the message to show.
void signIn(const QString &userName, const QString &password,
            std::function<void(const std::optional<QString> &failure)> done);

inline const QString kNoCompletion = QStringLiteral("no sign-in completion installed");

inline const QString kRoleType = QStringLiteral("2");
inline const QString kDeviceType = QStringLiteral("1");

} // namespace ShellSignIn
