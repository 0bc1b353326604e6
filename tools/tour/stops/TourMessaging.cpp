/*
 * Fetches the teacher's messaging account, provisions the private server with it and any extra
 * data, then points the messaging kit there and signs in.
 */
#include "TourMessaging.h"

#include "support/ProsodyProcess.h"

#include "app/AppDelegate.h"
#include "chat/OCChatwelli.h"
#include "platform/kits/im/ImKit.h"

#include <QJsonArray>
#include <QTest>

QString signInTeacherMessaging(ProsodyProcess &prosody,
                               const std::function<QJsonObject(const QString &teacher)> &more)
{
    QString teacher, password;
    bool answered = false;
    OCChatwelli::requestCurrentUserEmchatUserAndPassword(
        [&](const QString &name, const QString &secret) {
            teacher = name;
            password = secret;
            answered = true;
        },
        [&](const platform::Error &) { answered = true; });
    // An error also sets answered, so a failed request ends the wait early with an empty name.
    if (!QTest::qWaitFor([&] { return answered; }, 5000) || teacher.isEmpty())
        return {};
    QJsonObject data = more ? more(teacher) : QJsonObject();
    QJsonArray accounts = data.value(QStringLiteral("accounts")).toArray();
    // Added here, so `more` need not list the teacher.
    accounts.prepend(QJsonObject{{QStringLiteral("name"), teacher}, {QStringLiteral("password"), password}});
    data.insert(QStringLiteral("accounts"), accounts);
    if (!prosody.provision(data))
        return {};
    // The order matters: leave the old session, set the new server, then log in, or the login
    // would use the previous server.
    auto &kit = platform::ImKit::shared();
    (void)kit.logoff(false);
    platform::ImKit::Server server;
    server.port = prosody.port();
    kit.setServer(server);
    AppDelegate::shared()->loginWithUsername(teacher, password);
    // The peers sign in either way: the pictures show what the teacher's side reached.
    (void)QTest::qWaitFor([&] { return kit.isLoggedIn(); }, 8000);
    return teacher;
}
