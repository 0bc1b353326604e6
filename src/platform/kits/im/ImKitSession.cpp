// Connection and sign-in: the stream, logging in and off, reconnecting, and
// the settings the account keeps on the server.
#include "platform/kits/im/ImKitPrivate.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/kits/im/ImStore.h"
#include "platform/net/NetworkModule.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace platform {

// Used for the first sign-in and for each reconnection, so the user name and password must still
// be in memory. The resource is fixed: two devices on one account ask for the same full address,
// which a server may settle by ending one of them with a conflict.
void ImKit::Private::openStream()
{
    connection->open(server.host, server.port, jidOf(username) + QLatin1Char('/') + kResource, password);
}

// Ends a login under way, for better or worse, and reports it to the caller first and the
// listeners after. For a success the state must already be LoggedIn, since loginInfo() is empty
// otherwise.
void ImKit::Private::completeLogin(const std::optional<Error> &error)
{
    if (loginTimer)
        loginTimer->stop();
    // Taken out before it is called, so it runs once, and a login started from inside it can set
    // its own.
    auto completion = std::move(loginCompletion);
    loginCompletion = nullptr;
    const QVariantMap info = error ? QVariantMap() : loginInfo();
    const bool isAuto = loginIsAuto;
    loginIsAuto = false;
    if (error) {
        // Set before the stream is closed: onEnded then finds no login under way and does not
        // report a second failure.
        state = State::LoggedOut;
        password.clear();
        if (connection->isOpen())
            connection->close();
    }
    if (completion)
        completion(info, error);
    notify([&](ImChatManagerDelegate *d) {
        if (isAuto)
            d->didAutoLoginWithInfo(info, error);
        else
            d->didLoginWithInfo(info, error);
    });
}

QVariantMap ImKit::Private::loginInfo() const
{
    if (state != State::LoggedIn)
        return {};
    return {{QStringLiteral("username"), username}, {QStringLiteral("resource"), kResource}};
}

// Runs for a first sign-in and for each reconnection. The state tells them apart: only LoggingIn
// opens the store and ends in completeLogin, while a reconnection goes on with the store it has.
void ImKit::Private::onOpened(const QString &jid)
{
    boundJid = jid;
    if (state == State::LoggingIn) {
        QDir().mkpath(filesFolder());
        // The folder holds the account's messages and files: only the owner may enter it.
        QFile::setPermissions(accountFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto opened = std::make_shared<ImStore>();
        if (!opened->open(QDir(accountFolder()).filePath(QStringLiteral("im.sqlite")))) {
            completeLogin(kitError(ImErrorCode::kFailure, QStringLiteral("cannot open the message store")));
            return;
        }
        store = opened;
        QPointer<ImKit> self(q);
        // The store keeps this callback, so it holds the kit weakly. A repeated value is dropped,
        // and the listeners hear only of real changes.
        opened->setCommitsFailChanged([self](bool full) {
            if (!self || self->d->storeFull == full)
                return;
            self->d->storeFull = full;
            self->d->notify([full](ImChatManagerDelegate *d) { d->didChangeMessageStoreFull(full); });
        });
    }
    connected = true;
    reconnectTimer->stop();
    reconnectDelay = kReconnectFirstMs;
    askServerTime(); // answered before anything that brings messages
    // No live line moves the account archive's mark before it is caught up from.
    ownCatchingUp = true;
    // Settings first: a blocked group must not slip through before they are known.
    fetchSettings([this](const std::optional<Error> &) {
        announcePresence();
        catchUpOwnArchive();
        if (autoFetchBuddyList)
            fetchRoster(nullptr);
        // Has to wait for the fetch above: saveSettings writes the whole record from memory, and
        // sent earlier it would put empty group lists over those on the server.
        if (!deviceToken.isEmpty())
            saveSettings([this](const std::optional<Error> &error) {
                notify([&](ImChatManagerDelegate *d) { d->didBindDeviceWithError(error); });
            });
        if (state == State::LoggedIn) {
            // Back after a break; the groups are joined again behind it.
            notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(0); });
            joinMyGroups([] {});
            return;
        }
        // Signed in means in every group too: nothing said there is missed.
        // A group that does not answer holds the login back for a while only.
        auto finished = std::make_shared<bool>(false);
        // Called both by the timer and by the joined groups; the shared flag lets the first
        // through and drops the other. The state is checked too, because the login may have failed
        // or been cancelled while the groups were joining.
        const auto finish = [this, finished] {
            if (std::exchange(*finished, true) || state != State::LoggingIn)
                return;
            state = State::LoggedIn;
            rememberForAutoLogin();
            completeLogin(std::nullopt);
        };
        QTimer::singleShot(kGroupJoinWaitMs, q, finish);
        joinMyGroups(finish);
    });
}

// Cleans up after a stream that ended, whatever the cause, and then decides by the state: a login
// under way is settled with an error, a session either ends or reconnects, and when logged out
// nothing more is done.
void ImKit::Private::onEnded(XmppConnection::End end)
{
    if (auto after = std::exchange(afterClose, nullptr))
        after();
    // Attempts to reconnect that fail come through here as well. Only the end of a stream that was
    // open tells the listeners, so one break is announced once, however many attempts follow.
    const bool wasConnected = connected;
    connected = false;
    failAllIqs();
    failInFlight();
    const auto lost = kitError(ImErrorCode::kServerNotReachable, QStringLiteral("connection lost"));
    // The rooms themselves stay in the table across a reconnection; what was waiting for a join to
    // be answered fails now, as that answer will not come.
    for (auto &room : rooms) {
        room.joined = false;
        room.realNameByNick.clear();
        for (const auto &message : std::exchange(room.waiting, {}))
            finishSend(message, lost);
        if (auto completion = std::exchange(room.joinCompletion, nullptr))
            completion(lost);
    }
    if (state == State::LoggingIn) {
        // The client library reports a refused login and a closed port alike;
        // a plain connection attempt tells them apart.
        const auto settle = [this](bool reachable) {
            // The probe takes up to three seconds, in which the login may have been cancelled or
            // timed out.
            if (state != State::LoggingIn)
                return;
            completeLogin(reachable ? kitError(ImErrorCode::kAuthenticationFailure, QStringLiteral("authentication failed"))
                                    : kitError(ImErrorCode::kServerNotReachable, QStringLiteral("server not reachable")));
        };
        // A port that answers means the server refused the login. Without a network module there
        // is nothing to probe with, and the server counts as not reachable; the zero timer keeps
        // that report out of this call.
        if (auto *network = networkModule())
            network->probeTcp(server.host, quint16(server.port), kProbeTimeoutMs, q, settle);
        else
            QTimer::singleShot(0, q, [settle] { settle(false); });
        return;
    }
    if (state != State::LoggedIn)
        return;
    switch (end) {
    // No reconnecting here: logoff() closes the stream while the state is still LoggedIn and ends
    // the session itself.
    case XmppConnection::End::Closed:
        return;
    // Reconnecting would throw the other device off in its turn. The session ends before the
    // listeners are told, so they already find the kit logged out.
    case XmppConnection::End::Conflict:
        endSession();
        notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(1); });
        notify([](ImChatManagerDelegate *d) { d->didLoginFromOtherDevice(); });
        return;
    case XmppConnection::End::NotAuthorized:
        endSession();
        notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(1); });
        notify([](ImChatManagerDelegate *d) { d->didRemovedFromServer(); });
        return;
    default:
        if (wasConnected)
            notify([](ImChatManagerDelegate *d) { d->didConnectionStateChanged(1); });
        scheduleReconnect();
        return;
    }
}

// The wait doubles with each attempt up to the limit: 500, 1000, 2000 and then 2000 ms again. A
// stream that opens, or a new login, sets it back to 500.
void ImKit::Private::scheduleReconnect()
{
    reconnectTimer->start(reconnectDelay);
    reconnectDelay = qMin(reconnectDelay * 2, kReconnectMaxMs);
}

// Forgets all that belongs to the signed-in account, but leaves the stream alone: closing it is
// the caller's part. The store is closed near the end because the lines still waiting get their
// last try in it.
void ImKit::Private::endSession()
{
    reconnectTimer->stop();
    state = State::LoggedOut;
    connected = false;
    password.clear();
    rooms.clear();
    buddies.clear();
    blockedGroups.clear();
    ignoredGroups.clear();
    inFlight.clear();
    // A last try for lines the store could not keep yet; a room's archive
    // still has those it fails again, its mark having waited for them.
    for (const auto &line : std::exchange(unstored, {})) {
        // Stopping at the first refusal means no later line of these is stored while an earlier
        // one is missing.
        if (!store || !tryToStore(line))
            break;
    }
    heldMarks.clear();
    // Never handled: the server keeps those lines for the next session.
    afterUnstored.clear();
    // The next session learns the server's clock afresh: the phone's may change meanwhile.
    serverAheadAtLeast = std::numeric_limits<qint64>::min();
    serverAheadAtMost = std::numeric_limits<qint64>::max();
    newestTime.clear();
    // Closed explicitly, since dropping this pointer closes nothing while another still shares the
    // store.
    if (store)
        store->close();
    store.reset();
    if (std::exchange(storeFull, false))
        notify([](ImChatManagerDelegate *d) { d->didChangeMessageStoreFull(false); });
}

// Goes on line and gathers what the server kept meanwhile, between the presence and the answer to
// a ping sent right behind it.
void ImKit::Private::announcePresence()
{
    collectingOffline = true;
    offlineMessages.clear();
    notify([](ImChatManagerDelegate *d) { d->willReceiveOfflineMessages(); });
    connection->send(XmlNode(QStringLiteral("presence")));
    // The server hands over stored messages before it answers anything sent after the presence.
    XmlNode ping = iq(QStringLiteral("get"), server.domain);
    ping.add(XmlNode(QStringLiteral("ping"), {{QStringLiteral("xmlns"), kNsPing}}));
    // The error is ignored on purpose: a ping that times out or is cut off also ends the
    // gathering, and the listeners get whatever had come by then.
    sendIq(ping, [this](const XmlNode &, const std::optional<Error> &) {
        collectingOffline = false;
        const auto messages = std::move(offlineMessages);
        offlineMessages.clear();
        notify([&](ImChatManagerDelegate *d) { d->didFinishedReceiveOfflineMessages(messages); });
    });
}

// Keeps name and password as one item, parted by a line break, which isSafeName keeps out of the
// name; application() splits it again. With automatic login off, the item is deleted instead. It
// needs the password, so it runs while that is still in memory.
void ImKit::Private::rememberForAutoLogin()
{
    const bool kept = autoLogin
        ? Keychain::setPassword(kAutoLoginService, kAutoLoginAccount, username + QLatin1Char('\n') + password)
        : Keychain::deletePassword(kAutoLoginService, kAutoLoginAccount);
    if (!kept)
        qWarning() << "ImKit: the keychain could not keep the automatic login's change";
}

// Reads the account's record from private storage into the blocked and ignored groups and the push
// options. Elements with other names are skipped, among them the device token that saveSettings
// writes.
void ImKit::Private::fetchSettings(Completion done)
{
    XmlNode get = iq(QStringLiteral("get"));
    get.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsPrivate}}))
        .add(XmlNode(QStringLiteral("orbit"), {{QStringLiteral("xmlns"), kNsSettings}}));
    sendIq(get, [this, done](const XmlNode &reply, const std::optional<Error> &error) {
        blockedGroups.clear();
        ignoredGroups.clear();
        const auto *query = reply.child(QStringLiteral("query"), kNsPrivate);
        const auto *orbit = query ? query->child(QStringLiteral("orbit"), kNsSettings) : nullptr;
        if (orbit) {
            for (const auto &item : orbit->children) {
                const QString id = normalized(item.attribute(QStringLiteral("id")));
                if (item.name == QLatin1String("blocked") && !id.isEmpty())
                    blockedGroups.insert(id);
                else if (item.name == QLatin1String("ignored") && !id.isEmpty())
                    ignoredGroups.insert(id);
                else if (item.name == QLatin1String("push"))
                    pushOptions.displayStyle = item.attribute(QStringLiteral("displayStyle")).toInt();
            }
        }
        done(error ? error : iqError(reply));
    });
}

// Private storage replaces the record as a whole, so each save has to carry everything. What is
// left out is forgotten by the server, which is how withDevice = false unbinds the device.
void ImKit::Private::saveSettings(Completion done, bool withDevice)
{
    XmlNode set = iq(QStringLiteral("set"));
    // A reference into `set`: the elements added below land in the request itself, and must do so
    // before it is sent.
    auto &orbit = set.add(XmlNode(QStringLiteral("query"), {{QStringLiteral("xmlns"), kNsPrivate}}))
                      .add(XmlNode(QStringLiteral("orbit"), {{QStringLiteral("xmlns"), kNsSettings}}));
    for (const auto &id : blockedGroups)
        orbit.add(XmlNode(QStringLiteral("blocked"), {{QStringLiteral("id"), id}}));
    for (const auto &id : ignoredGroups)
        orbit.add(XmlNode(QStringLiteral("ignored"), {{QStringLiteral("id"), id}}));
    orbit.add(XmlNode(QStringLiteral("push"),
                      {{QStringLiteral("displayStyle"), QString::number(pushOptions.displayStyle)}}));
    // Sent as hexadecimal text, two digits a byte: the bytes 10 and 255 become "0aff".
    if (withDevice && !deviceToken.isEmpty())
        orbit.add(XmlNode(QStringLiteral("device"), {{QStringLiteral("token"), QString::fromLatin1(deviceToken.toHex())}}));
    sendIq(set, [done](const XmlNode &reply, const std::optional<Error> &error) {
        if (done)
            done(error ? error : iqError(reply));
    });
}

// Starts the automatic login at launch, if it is on and an account was remembered.
void ImKit::application(ApplicationEvent event)
{
    if (event != ApplicationEvent::DidFinishLaunching || !d->autoLogin || isLoggedIn())
        return;
    const auto stored = Keychain::password(kAutoLoginService, kAutoLoginAccount);
    if (!stored) {
        // The keychain reads the service's items off this thread: ask again
        // once it has.
        if (!Keychain::knowsEveryItem() && !d->awaitingKeychain) {
            d->awaitingKeychain = true;
            Keychain::whenSettled(this, [this] {
                d->awaitingKeychain = false;
                if (Keychain::password(kAutoLoginService, kAutoLoginAccount))
                    application(ApplicationEvent::DidFinishLaunching);
            });
        }
        return;
    }
    const QStringList parts = stored->split(QLatin1Char('\n'));
    // Exactly two non-empty parts, name and password; anything else counts as nothing remembered.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return;
    d->notify([](ImChatManagerDelegate *delegate) { delegate->willAutoLoginWithInfo({}, std::nullopt); });
    // Set before asyncLogin, which may fail at once and picks the listeners' callback by this
    // flag.
    d->loginIsAuto = true;
    asyncLogin(parts[0], parts[1], nullptr);
}

// Only remembers the token. It reaches the server with the next save of the settings, at the
// latest after the next stream opens.
void ImKit::bindDeviceToken(const QByteArray &token)
{
    d->deviceToken = token;
}

// Turning it off deletes the remembered account at once. Turning it on stores nothing until a
// sign-in completes.
void ImKit::setIsAutoLoginEnabled(bool enabled)
{
    d->autoLogin = enabled;
    if (!enabled)
        Keychain::deletePassword(kAutoLoginService, kAutoLoginAccount);
}

bool ImKit::isAutoLoginEnabled() const
{
    return d->autoLogin;
}

// Checks what can be told without the server, then opens the stream. From there onOpened, onEnded
// or the login timer settles the outcome, and completeLogin reports it.
void ImKit::asyncLogin(const QString &username, const QString &password, LoginCompletion completion)
{
    const QString name = normalized(username);
    // For refusals before the stream is opened. The automatic flag is taken now, so it cannot
    // colour a later login; the report itself is dispatched, and reaches the caller even if the
    // kit is gone by then.
    const auto failNow = [this, &completion](const Error &error) {
        QPointer<ImKit> self(this);
        const bool isAuto = std::exchange(d->loginIsAuto, false);
        dispatchMain([self, completion, error, isAuto] {
            if (completion)
                completion({}, error);
            if (self)
                self->d->notify([&](ImChatManagerDelegate *delegate) {
                    if (isAuto)
                        delegate->didAutoLoginWithInfo({}, error);
                    else
                        delegate->didLoginWithInfo({}, error);
                });
        });
    };
    // Already signed in with this account: the caller gets the same information again and the
    // listeners hear nothing. Another account's name falls through to the refusal below, so a
    // log-off has to come first.
    if (d->state == Private::State::LoggedIn && name == d->username) {
        const auto info = d->loginInfo();
        dispatchMain([completion, info] {
            if (completion)
                completion(info, std::nullopt);
        });
        return;
    }
    if (d->state != Private::State::LoggedOut) {
        failNow(kitError(ImErrorCode::kFailure, QStringLiteral("another login is under way")));
        return;
    }
    // Reported just like a refusal by the server, without sending anything.
    if (!isSafeName(name) || password.isEmpty()) {
        failNow(kitError(ImErrorCode::kAuthenticationFailure, QStringLiteral("authentication failed")));
        return;
    }
    if (Reachability::shared().status() == Reachability::Status::NotReachable) {
        failNow(kitError(ImErrorCode::kNetworkNotConnected, QStringLiteral("network not connected")));
        return;
    }
    // State and account are set before the stream is opened, because openStream builds the address
    // from them and onOpened and onEnded decide by the state.
    d->state = Private::State::LoggingIn;
    d->username = name;
    d->password = password;
    d->loginCompletion = std::move(completion);
    d->reconnectDelay = kReconnectFirstMs;
    d->loginTimer->start(kLoginTimeoutMs);
    d->openStream();
}

// Logs off in up to three steps: have the server forget the device if asked, end the session, then
// report once the stream has closed.
void ImKit::asyncLogoff(bool unbindDeviceToken, LoginCompletion completion)
{
    if (d->state != Private::State::LoggedIn) {
        const auto error = kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in"));
        dispatchMain([completion, error] {
            if (completion)
                completion({}, error);
        });
        return;
    }
    QPointer<ImKit> self(this);
    const auto finish = [self, completion](const std::optional<Error> &) {
        if (!self)
            return;
        // Done once the server has closed the stream: by then it has taken
        // the account off line, and what is sent to it waits for the next login.
        auto done = std::make_shared<bool>(false);
        // Runs when the stream ends or after three seconds, whichever comes first; the flag drops
        // the second call.
        const auto report = [self, completion, done] {
            if (std::exchange(*done, true) || !self)
                return;
            if (completion)
                completion({}, std::nullopt);
            self->d->notify([](ImChatManagerDelegate *delegate) { delegate->didLogoffWithError(std::nullopt); });
        };
        const bool open = self->d->connection->isOpen();
        if (open) {
            // In place before logoff() closes the stream, or its end could pass without a report.
            self->d->afterClose = report;
            QTimer::singleShot(kCloseTimeoutMs, self, report);
        }
        self->logoff(false);
        // With no open stream no end will come to trigger the report.
        if (!open)
            dispatchMain(report);
    };
    if (unbindDeviceToken && d->connected) {
        // The server forgets the device before the session ends.
        d->saveSettings(finish, false);
        return;
    }
    finish(std::nullopt);
}

// Ends the session at once, without waiting for the server, and also cancels a login still under
// way, whose caller then gets the "cancelled" error.
std::optional<Error> ImKit::logoff(bool unbindDeviceToken)
{
    if (d->state == Private::State::LoggedOut)
        return kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in"));
    if (unbindDeviceToken)
        d->deviceToken.clear();
    if (d->connection->isOpen() || d->state == Private::State::LoggingIn) {
        d->connection->send(XmlNode(QStringLiteral("presence"), {{QStringLiteral("type"), QStringLiteral("unavailable")}}));
        d->connection->close();
    }
    if (d->state == Private::State::LoggingIn)
        d->completeLogin(kitError(ImErrorCode::kFailure, QStringLiteral("cancelled")));
    // Requests still open get their failure before endSession clears the rooms and closes the
    // store their handlers may use.
    d->failAllIqs();
    d->endSession();
    // Logging off by choice forgets the remembered account. A session ended by a conflict or by
    // the server goes through endSession alone and leaves it in place.
    Keychain::deletePassword(kAutoLoginService, kAutoLoginAccount);
    return std::nullopt;
}

bool ImKit::isLoggedIn() const
{
    return d->state == Private::State::LoggedIn;
}

// Whether the stream is open now. During a break isLoggedIn() stays true while this is false;
// during a sign-in it can be the other way round.
bool ImKit::isConnected() const
{
    return d->connected;
}

bool ImKit::isMessageStoreFull() const
{
    return d->storeFull;
}

QVariantMap ImKit::loginInfo() const
{
    return d->loginInfo();
}

// Moves no data: the store is opened as part of signing in, so all there is to answer is whether
// someone is signed in.
std::optional<Error> ImKit::importDataToNewDatabase()
{
    return isLoggedIn() ? std::nullopt
                        : std::optional<Error>(kitError(ImErrorCode::kNotLoggedIn, QStringLiteral("not logged in")));
}

std::optional<Error> ImKit::loadDataFromDatabase()
{
    return importDataToNewDatabase();
}

} // namespace platform
