#pragma once

#include "platform/foundation/Error.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The login exchange with the school server ("user_login.action" with the
// phone, the password's MD5, role, device id and device type), and what an
// interactive login does after success. The automatic login, the shell's
// placeholder login screen and the screen tour all use it.
namespace ShellSignIn {

using Finish = std::function<void(qint64 status, const QJsonObject &reply, const std::optional<platform::Error> &error)>;

// Posts the login form; `finish` gets the status (0 on a failed request).
void postLogin(const QString &userName, const QString &password, Finish finish);

// After an interactive login answered 1: stores name, password (keychain),
// user id, director flag; opens the user's database; fetches the classes;
// posts the login words; puts a fresh tab bar in front; signs in to the live
// server; checks the version and fetches the advert.
void completeInteractiveLogin(const QString &userName, const QString &password, const QJsonObject &reply);

// Both steps: `done` gets nullopt on success or the message to show.
void signIn(const QString &userName, const QString &password,
            std::function<void(const std::optional<QString> &failure)> done);

inline const QString kRoleType = QStringLiteral("2");
inline const QString kDeviceType = QStringLiteral("1");

} // namespace ShellSignIn
