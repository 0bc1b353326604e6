/*
 * Runs a second ImKit in a temporary folder and turns its callbacks into calls that wait, by
 * running the Qt event loop until an answer comes or kWaitMs passes. Credentials are read straight
 * from the emulator's database, then handed to signIn, which also sets the account that name and
 * storePath answer for. Incoming messages arrive through the delegate registered at construction,
 * so they are collected only while events are processed.
 */
#include "support/ChatPeer.h"

#include "support/EmulatorProcess.h"

#include "platform/foundation/Sandbox.h"

#include <QDir>
#include <QTest>

#include <sqlite3.h>

namespace {
constexpr int kWaitMs = 15000;
} // namespace

// m_folder is declared before m_kit, so the folder exists when the kit is built and outlives it on
// destruction.
ChatPeer::ChatPeer() : m_kit(std::make_unique<platform::ImKit>(m_folder.path()))
{
    m_kit->addDelegate(this);
}

ChatPeer::~ChatPeer()
{
    // Unregisters first, so that signing off does not call back into an object being destroyed.
    m_kit->removeDelegate(this);
    (void)m_kit->logoff(false);
}

ChatPeer::Account ChatPeer::accountOf(const EmulatorProcess &emulator, const QString &phone)
{
    Account account;
    sqlite3 *db = nullptr;
    // Opened read-only: the emulator owns this file, and a missing one is an error instead of
    // being created.
    if (sqlite3_open_v2(emulator.dbPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return account;
    }
    sqlite3_stmt *statement = nullptr;
    // The LEFT JOIN keeps accounts that have no user row, which can then be found by chat name.
    // Both tests use ?1, so one bound value serves as phone or chat name.
    const char *sql = "SELECT a.chat_name, a.chat_password FROM chat_accounts a LEFT JOIN users u ON u.id = a.user_id "
                      "WHERE u.phone = ?1 OR a.chat_name = ?1";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        const QByteArray key = phone.toUtf8();
        sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        // Takes the first match only; with no match both strings of the account stay empty.
        if (sqlite3_step(statement) == SQLITE_ROW) {
            account.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            account.password = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return account;
}

bool ChatPeer::signIn(const Account &account, int xmppPort, QString *error)
{
    m_account = account;
    platform::ImKit::Server server;
    server.port = xmppPort;
    m_kit->setServer(server);
    bool done = false;
    std::optional<platform::Error> failure;
    m_kit->asyncLogin(account.name, account.password,
                      [&](const QVariantMap &, const std::optional<platform::Error> &e) {
                          failure = e;
                          done = true;
                      });
    // A timeout leaves failure empty and gives the fixed text, while a refused login gives the
    // error's domain.
    if (!QTest::qWaitFor([&] { return done; }, kWaitMs) || failure) {
        if (error)
            *error = failure ? failure->domain : QStringLiteral("no answer to the login");
        return false;
    }
    // The flag is reused for a second wait. Only the arrival of the group list counts here; its
    // error is not looked at.
    done = false;
    m_kit->asyncFetchMyGroupsList([&](const QList<platform::ImGroup> &, const std::optional<platform::Error> &) {
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, kWaitMs);
}

platform::ImMessagePtr ChatPeer::send(const platform::ImMessagePtr &message)
{
    // The kit updates this same message object as delivery proceeds, so its state is polled. The
    // message is returned whatever the outcome: callers must check deliveryState, which is still
    // Delivering if the wait ran out.
    auto sent = m_kit->asyncSendMessage(message);
    (void)QTest::qWaitFor([&] { return sent->deliveryState != platform::ImDeliveryState::Delivering; }, kWaitMs);
    return sent;
}

QString ChatPeer::storePath() const
{
    return QDir(m_folder.path()).filePath(platform::Sandbox::safeFileName(m_account.name) + QStringLiteral("/im.sqlite"));
}

platform::ImMessagePtr ChatPeer::sendText(const QString &to, const QString &text, platform::ImMessageType type)
{
    return send(std::make_shared<platform::ImMessage>(to, platform::ImMessageBody::textBody(text), type));
}

platform::ImMessagePtr ChatPeer::sendImage(const QString &to, const QImage &image, platform::ImMessageType type)
{
    return send(std::make_shared<platform::ImMessage>(
        to, platform::ImMessageBody::imageBody(image, QStringLiteral("image.jpg"), 0.6), type));
}
