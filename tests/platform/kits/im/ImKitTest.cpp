// The messaging kit against a real Prosody on loopback.
#include "support/LocalHttpServer.h"
#include "support/ProsodyProcess.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include "platform/kits/im/ImKit.h"
#include "platform/kits/im/XmppConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <strophe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

using namespace platform;

namespace {

constexpr int kWaitMs = 10000;

// What one client heard from its kit.
struct Listener final : ImChatManagerDelegate
{
    QList<ImMessagePtr> received;
    QList<ImMessagePtr> commands;
    QList<ImMessagePtr> sent;
    QStringList sendErrors;
    QList<int> connectionStates;
    QList<ImMessagePtr> offline;
    bool offlineFinished = false;
    bool otherDevice = false;
    bool removedFromServer = false;
    std::optional<std::optional<Error>> autoLogin;
    int unreadChanges = 0;
    int conversationListChanges = 0;

    void didReceiveMessage(const ImMessagePtr &m) override { received.append(m); }
    void didReceiveCmdMessage(const ImMessagePtr &m) override { commands.append(m); }
    void didOccupantJoinRoom(const QString &room, const QString &who) override { comings.append(room + '/' + who); }
    void didOccupantLeaveRoom(const QString &room, const QString &who) override { goings.append(room + '/' + who); }
    QStringList comings;
    QStringList goings;
    void didSendMessage(const ImMessagePtr &m, const std::optional<Error> &e) override
    {
        sent.append(m);
        if (e)
            sendErrors.append(e->domain);
    }
    void didConnectionStateChanged(int state) override { connectionStates.append(state); }
    void didLoginFromOtherDevice() override { otherDevice = true; }
    void didRemovedFromServer() override { removedFromServer = true; }
    void didAutoLoginWithInfo(const QVariantMap &, const std::optional<Error> &e) override { autoLogin = e; }
    void didUnreadMessagesCountChanged() override { ++unreadChanges; }
    void didUpdateConversationList() override { ++conversationListChanges; }
    QStringList buddiesRemoved;
    void didUpdateBuddyList(const QList<ImBuddy> &changed, bool isAdd) override
    {
        if (!isAdd)
            for (const auto &b : changed)
                buddiesRemoved.append(b.username);
    }
    void didFinishedReceiveOfflineMessages(const QList<ImMessagePtr> &messages) override
    {
        offline = messages;
        offlineFinished = true;
    }
};

// One app's kit with its own folder and listener.
struct Client
{
    QString name;
    QString password;
    QString root;
    std::unique_ptr<ImKit> kit;
    Listener listener;

    Client(const QString &account, const QString &pw, const QString &folder, const ProsodyProcess &server)
        : name(account), password(pw), root(folder)
    {
        restart(server);
    }
    ~Client()
    {
        if (kit)
            kit->removeDelegate(&listener);
    }

    void restart(const ProsodyProcess &server)
    {
        if (kit)
            kit->removeDelegate(&listener);
        kit = std::make_unique<ImKit>(root);
        ImKit::Server s;
        s.port = server.port();
        s.domain = server.domain();
        kit->setServer(s);
        kit->addDelegate(&listener);
    }

    std::optional<Error> login(const QString &pw = {})
    {
        bool done = false;
        std::optional<Error> result;
        kit->asyncLogin(name, pw.isEmpty() ? password : pw, [&](const QVariantMap &, const std::optional<Error> &e) {
            result = e;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kWaitMs))
            return Error{QStringLiteral("login never completed"), -1, {}};
        return result;
    }

    ImMessagePtr send(const QString &to, const ImMessageBody &body, const QVariantMap &ext = {},
                      ImMessageType type = ImMessageType::Chat)
    {
        auto message = std::make_shared<ImMessage>(to, body, type);
        message->ext = ext;
        return kit->asyncSendMessage(message);
    }

    [[nodiscard]] int timesReceived(const QString &id) const
    {
        return int(std::count_if(listener.received.begin(), listener.received.end(),
                                 [&](const ImMessagePtr &m) { return m->messageId == id; }));
    }

    ImMessagePtr receivedWith(const QString &id) const
    {
        for (const auto &m : listener.received) {
            if (m->messageId == id)
                return m;
        }
        return nullptr;
    }
};

// Another account speaking raw XMPP, as a hostile member would: whatever it
// sends reaches the server unchanged. Stepped from the test's event loop.
class RawClient
{
public:
    RawClient(const ProsodyProcess &server, const QString &name, const QString &password)
    {
        xmpp_initialize();
        m_ctx = xmpp_ctx_new(nullptr, nullptr);
        m_conn = xmpp_conn_new(m_ctx);
        xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_DISABLE_TLS);
        const QByteArray jid = (name + QLatin1Char('@') + server.domain() + QStringLiteral("/raw")).toUtf8();
        xmpp_conn_set_jid(m_conn, jid.constData());
        xmpp_conn_set_pass(m_conn, password.toUtf8().constData());
        xmpp_connect_client(m_conn, "127.0.0.1", static_cast<unsigned short>(server.port()), onConnection, this);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { xmpp_run_once(m_ctx, 1); });
        m_timer.start(2);
    }
    ~RawClient()
    {
        m_timer.stop();
        xmpp_conn_release(m_conn);
        xmpp_ctx_free(m_ctx);
    }

    [[nodiscard]] bool waitConnected() { return QTest::qWaitFor([this] { return m_connected; }, kWaitMs); }

    // The server works through one connection's stanzas in order: its answer
    // to a ping sent after them says it has taken (and delivered) them all.
    [[nodiscard]] bool waitTaken(int timeoutMs)
    {
        const QByteArray id = "taken-" + QByteArray::number(++m_pings);
        bool answered = false;
        xmpp_id_handler_add(
            m_conn,
            [](xmpp_conn_t *, xmpp_stanza_t *, void *flag) {
                *static_cast<bool *>(flag) = true;
                return 0;
            },
            id.constData(), &answered);
        send("<iq type='get' to='localhost' id='" + id + "'><ping xmlns='urn:xmpp:ping'/></iq>");
        if (QTest::qWaitFor([&] { return answered; }, timeoutMs))
            return true;
        xmpp_id_handler_delete(m_conn, nullptr, id.constData());
        return false;
    }
    void send(const QByteArray &xml)
    {
        xmpp_send_raw(m_conn, xml.constData(), size_t(xml.size()));
        // Out before the test goes on: the relay and the room see it in order.
        for (int i = 0; i < 20 && xmpp_conn_send_queue_len(m_conn) > 0; ++i)
            xmpp_run_once(m_ctx, 1);
    }

private:
    static void onConnection(xmpp_conn_t *, xmpp_conn_event_t status, int, xmpp_stream_error_t *, void *self)
    {
        static_cast<RawClient *>(self)->m_connected = status == XMPP_CONN_CONNECT;
    }

    xmpp_ctx_t *m_ctx = nullptr;
    xmpp_conn_t *m_conn = nullptr;
    QTimer m_timer;
    bool m_connected = false;
    int m_pings = 0;
};

// A chat message holding `depth` nested elements: about seven bytes each.
QByteArray deepMessage(const QString &to, const char *type, const QByteArray &id, int depth)
{
    QByteArray xml = "<message to='" + to.toUtf8() + "' type='" + type + "' id='" + id + "'><body>deep</body><x>";
    xml.reserve(depth * 7 + 200);
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml + "</x></message>";
}

QByteArray textMessage(const QString &to, const char *type, const QByteArray &id, const QByteArray &text)
{
    return "<message to='" + to.toUtf8() + "' type='" + type + "' id='" + id + "'><body>" + text + "</body></message>";
}

QJsonObject accounts(const QStringList &names)
{
    QJsonArray list;
    for (const auto &n : names)
        list.append(QJsonObject{{QStringLiteral("name"), n}, {QStringLiteral("password"), n + QStringLiteral("-pw")}});
    return QJsonObject{{QStringLiteral("accounts"), list}};
}

class ImKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        auto data = accounts({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
        data.insert(QStringLiteral("groups"),
                    QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("family1")},
                                           {QStringLiteral("name"), QStringLiteral("Family one")},
                                           {QStringLiteral("owner"), QStringLiteral("carol")},
                                           {QStringLiteral("members"),
                                            QJsonArray{QStringLiteral("alice"), QStringLiteral("bob"),
                                                       QStringLiteral("carol")}}}});
        data.insert(QStringLiteral("rosters"),
                    QJsonObject{{QStringLiteral("alice"), QJsonArray{QStringLiteral("bob")}},
                                {QStringLiteral("bob"), QJsonArray{QStringLiteral("alice")}}});
        // Open chat rooms exist only when the school side made them.
        data.insert(QStringLiteral("chatrooms"),
                    QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("live42")},
                                           {QStringLiteral("name"), QStringLiteral("Live 42")}}});
        ASSERT_TRUE(server.provision(data, &error)) << error.toStdString();
    }

    std::unique_ptr<Client> client(const QString &name)
    {
        return std::make_unique<Client>(name, name + QStringLiteral("-pw"), folders.filePath(name), server);
    }

    ProsodyProcess server;
    QTemporaryDir folders;
};

QImage testPicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(100, 100, 200, 120, Qt::yellow);
    return image;
}

} // namespace

// A stream goes without TLS to this machine only: a name or address that
// merely looks like it must still get TLS.
TEST(XmppConnectionTest, OnlyThisMachineGoesWithoutTls)
{
    const struct {
        const char *host;
        bool loopback;
    } cases[] = {
        {"localhost", true},         {"127.0.0.1", true},         {"127.8.9.10", true},
        {"::1", true},               {"::ffff:127.0.0.1", true},  {"128.0.0.1", false},
        {"10.0.0.1", false},         {"::ffff:10.0.0.1", false},  {"::2", false},
        {"localhost.example", false}, {"127.0.0.1.example", false}, {"chat.example.com", false},
        {"", false},                 {"127.0.0.1 ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::XmppConnection::isLoopbackHost(QString::fromLatin1(c.host)), c.loopback) << c.host;
}

// A message is refused for its size by the bytes it takes on the wire: a long
// plain text just under the limit still goes, and escapes and characters of
// more than one byte count at their full length.
TEST(XmppConnectionTest, AStanzaFitsByItsBytesOnTheWire)
{
    constexpr qint64 kLimit = 1000;
    const auto stanza = [](const QString &text, const QString &id) {
        platform::XmlNode message(QStringLiteral("message"), {{QStringLiteral("id"), id}});
        platform::XmlNode body(QStringLiteral("body"));
        body.text = text;
        message.add(body);
        return message;
    };
    // <message id='1'><body>...</body></message> takes 39 bytes besides its text.
    const struct {
        QString text;
        QString id;
        bool fits;
    } cases[] = {
        {QStringLiteral("hello"), QStringLiteral("1"), true},
        {QString(kLimit - 40, QLatin1Char('a')), QStringLiteral("1"), true},
        {QString(kLimit - 38, QLatin1Char('a')), QStringLiteral("1"), false},
        {QString(kLimit / 5 - 10, QLatin1Char('&')), QStringLiteral("1"), true},  // &amp;
        {QString(kLimit / 5, QLatin1Char('&')), QStringLiteral("1"), false},
        {QString(kLimit / 3 - 14, QChar(0x4E2D)), QStringLiteral("1"), true},    // 3 bytes of UTF-8
        {QString(kLimit / 3, QChar(0x4E2D)), QStringLiteral("1"), false},
        {QStringLiteral("a"), QString(kLimit / 6, QLatin1Char('"')), false},      // &quot; in an attribute
        {QString(kLimit, QChar(0x0001)), QStringLiteral("1"), true},              // dropped on the way
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::XmppConnection::fitsWithin(stanza(c.text, c.id), kLimit), c.fits)
            << c.text.size() << " x U+" << QString::number(c.text.at(0).unicode(), 16).toStdString();
}

TEST_F(ImKitTest, RefusedLoginsCarryTheirCodes)
{
    const struct {
        const char *name;
        QString account;
        QString password;
        bool serverDown;
        int code;
    } cases[] = {
        {"wrong password", QStringLiteral("alice"), QStringLiteral("not-her-password"), false, 1005},
        // The server does not tell an unknown account from a wrong password.
        {"unknown account", QStringLiteral("nobody"), QStringLiteral("whatever"), false, 1005},
        {"server not running", QStringLiteral("alice"), QStringLiteral("alice-pw"), true, 1003},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serverDown)
            server.stop();
        Client someone(c.account, c.password, folders.filePath(QStringLiteral("refused")), server);
        const auto error = someone.login();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, c.code);
        EXPECT_FALSE(someone.kit->isLoggedIn());
    }
}

TEST_F(ImKitTest, LoginAndLogoff)
{
    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    EXPECT_TRUE(alice->kit->isLoggedIn());
    EXPECT_EQ(alice->kit->loginInfo().value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
    EXPECT_FALSE(alice->kit->loginInfo().contains(QStringLiteral("password")));

    alice->kit->bindDeviceToken(QByteArray::fromHex("c0ffee"));
    std::optional<std::optional<Error>> logoff;
    alice->kit->asyncLogoff(true, [&](const QVariantMap &, const std::optional<Error> &e) { logoff = e; });
    ASSERT_SOON(logoff.has_value(), kWaitMs);
    EXPECT_EQ(*logoff, std::nullopt);
    EXPECT_FALSE(alice->kit->isLoggedIn());

    logoff.reset();
    alice->kit->asyncLogoff(true, [&](const QVariantMap &, const std::optional<Error> &e) { logoff = e; });
    ASSERT_SOON(logoff.has_value(), kWaitMs);
    ASSERT_TRUE(logoff->has_value());
    EXPECT_EQ((*logoff)->code, 1002);
}

TEST_F(ImKitTest, TextImageAndVoiceArriveWithExtensionAndEqualAttachments)
{
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);

    const QVariantMap ext{{QStringLiteral("weichat"),
                           QVariantMap{{QStringLiteral("visitor"), QVariantMap{{QStringLiteral("phone"), QStringLiteral("13800000000")}}}}}};
    const auto text = bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("今天[):]")), ext);
    const auto image = bob->send(QStringLiteral("alice"), ImMessageBody::imageBody(testPicture(), QStringLiteral("image.jpg"), 0.6));
    QTemporaryDir scratch;
    const QString amr = scratch.filePath(QStringLiteral("voice.amr"));
    const QByteArray voiceBytes = QByteArray("#!AMR\n") + QByteArray(320, '\x3c');
    {
        QFile f(amr);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(voiceBytes);
    }
    const auto voice = bob->send(QStringLiteral("alice"), ImMessageBody::voiceBody(amr, 3, QStringLiteral("audio")));
    const auto place = bob->send(QStringLiteral("alice"), ImMessageBody::locationBody(30.25, 120.15, QStringLiteral("西湖")));

    ASSERT_SOON(bob->listener.sent.size() == 4, kWaitMs);
    EXPECT_EQ(bob->listener.sendErrors, QStringList());
    ASSERT_SOON(alice->listener.received.size() == 4, kWaitMs);
    const auto gotPlace = alice->receivedWith(place->messageId);
    ASSERT_TRUE(gotPlace);
    EXPECT_EQ(gotPlace->firstBody()->type, ImBodyType::Location);
    EXPECT_DOUBLE_EQ(gotPlace->firstBody()->latitude, 30.25);
    EXPECT_DOUBLE_EQ(gotPlace->firstBody()->longitude, 120.15);
    EXPECT_EQ(gotPlace->firstBody()->address, QStringLiteral("西湖"));
    for (const auto &m : {text, image, voice, place})
        EXPECT_EQ(m->deliveryState, ImDeliveryState::Delivered);

    const auto gotText = alice->receivedWith(text->messageId);
    ASSERT_TRUE(gotText);
    EXPECT_EQ(gotText->from, QStringLiteral("bob"));
    EXPECT_EQ(gotText->firstBody()->text, QStringLiteral("今天[):]"));
    EXPECT_EQ(gotText->ext, ext);

    const auto gotImage = alice->receivedWith(image->messageId);
    ASSERT_TRUE(gotImage);
    EXPECT_EQ(gotImage->firstBody()->size, QSize(640, 480));
    ASSERT_SOON(gotImage->firstBody()->thumbnailDownloadState == ImDownloadState::Successed, kWaitMs);
    EXPECT_EQ(QImage(gotImage->firstBody()->thumbnailLocalPath).size(), QSize(200, 150));
    std::optional<std::optional<Error>> fetched;
    alice->kit->asyncFetchMessage(gotImage, [&](const std::optional<Error> &e) { fetched = e; });
    ASSERT_SOON(fetched.has_value(), kWaitMs);
    EXPECT_EQ(*fetched, std::nullopt);
    QFile sentFile(image->firstBody()->localPath), gotFile(gotImage->firstBody()->localPath);
    ASSERT_TRUE(sentFile.open(QIODevice::ReadOnly) && gotFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(gotFile.readAll(), sentFile.readAll());

    const auto gotVoice = alice->receivedWith(voice->messageId);
    ASSERT_TRUE(gotVoice);
    EXPECT_EQ(gotVoice->firstBody()->duration, 3);
    ASSERT_SOON(gotVoice->firstBody()->attachmentDownloadState == ImDownloadState::Successed, kWaitMs);
    QFile voiceFile(gotVoice->firstBody()->localPath);
    ASSERT_TRUE(voiceFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(voiceFile.readAll(), voiceBytes);
    // Stored under the kit's own name, not the sender's "audio".
    EXPECT_TRUE(gotVoice->firstBody()->localPath.startsWith(alice->root));
    EXPECT_FALSE(gotVoice->firstBody()->localPath.endsWith(QStringLiteral("/audio")));

    // The ext written back by the app is what a later load reads.
    gotVoice->ext.insert(QStringLiteral("isPlayed"), false);
    EXPECT_TRUE(alice->kit->updateMessageExtToDB(gotVoice));
    alice->restart(server);
    ASSERT_EQ(alice->login(), std::nullopt);
    const auto conversation = alice->kit->conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
    const auto stored = conversation->loadNumbersOfMessages(20, QDateTime::currentMSecsSinceEpoch() + 1);
    ASSERT_EQ(stored.size(), 4);
    const auto storedVoice = std::find_if(stored.begin(), stored.end(),
                                          [&](const ImMessagePtr &m) { return m->messageId == voice->messageId; });
    ASSERT_NE(storedVoice, stored.end());
    EXPECT_EQ((*storedVoice)->ext.value(QStringLiteral("isPlayed")), QVariant(false));
    EXPECT_EQ((*storedVoice)->firstBody()->attachmentDownloadState, ImDownloadState::Successed);
}

TEST_F(ImKitTest, UnreadCountsAndReadMarksSurviveARestart)
{
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);
    QList<ImMessagePtr> sent;
    QStringList sendErrors;
    for (int i = 0; i < 3; ++i)
        sent.append(bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("m%1").arg(i))));
    ASSERT_SOON(alice->listener.received.size() == 3, kWaitMs);
    EXPECT_EQ(alice->listener.conversationListChanges, 1) << "one new conversation";
    auto conversation = alice->kit->conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
    EXPECT_EQ(conversation->unreadMessagesCount(), 3);
    EXPECT_TRUE(conversation->markMessageWithIdAsRead(sent[0]->messageId));
    EXPECT_EQ(alice->kit->unreadMessagesCount(), 2);

    // Signed out, messages wait on the server and arrive at the next login.
    bool loggedOff = false;
    alice->kit->asyncLogoff(false, [&](const QVariantMap &, const std::optional<Error> &) { loggedOff = true; });
    ASSERT_SOON(loggedOff, kWaitMs);
    bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("while away")));
    ASSERT_SOON(bob->listener.sent.size() == 4, kWaitMs);

    alice->restart(server);
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_SOON(alice->listener.offlineFinished, kWaitMs);
    ASSERT_EQ(alice->listener.offline.size(), 1);
    EXPECT_EQ(alice->listener.offline.first()->firstBody()->text, QStringLiteral("while away"));
    conversation = alice->kit->conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
    EXPECT_EQ(conversation->unreadMessagesCount(), 3);
    EXPECT_EQ(conversation->latestMessage()->firstBody()->text, QStringLiteral("while away"));
    conversation->markAllMessagesAsRead(true);
    EXPECT_EQ(alice->kit->unreadMessagesCount(), 0);
    ASSERT_SOON(alice->listener.unreadChanges > 0, kWaitMs);

    EXPECT_TRUE(alice->kit->removeConversationByChatter(QStringLiteral("bob"), true));
    EXPECT_TRUE(alice->kit->conversations().isEmpty());
}

// However fast a burst arrives, the unread listeners (the tab's badge, the
// conversation list) hear of it once a frame at most, where they recounted
// and laid out again every turn, and they hear of its last message too.
TEST_F(ImKitTest, ABurstIsToldToUnreadListenersOnceAFrameUpToItsLastMessage)
{
    constexpr int kBurst = 300;
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);
    // Each tell is timed as it begins (the conversations that changed come
    // first), before any listener's recount: timed after one, under load a
    // slow recount of one tell and a quick one of the next made two tells
    // look closer than they were.
    struct Tells final : ImChatManagerDelegate
    {
        ImKit *kit = nullptr;
        QElapsedTimer clock;
        QList<qint64> at; // ms
        int unread = 0;   // as the last one found it
        QStringList chatters;
        void didUpdateConversations(const QStringList &changed) override
        {
            at.append(clock.elapsed());
            chatters += changed;
        }
        void didUnreadMessagesCountChanged() override { unread = kit->unreadMessagesCount(); }
    } tells;
    tells.kit = alice->kit.get();
    tells.clock.start();
    alice->kit->addDelegate(&tells);
    for (int i = 0; i < kBurst; ++i)
        bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("第%1条").arg(i)));
    ASSERT_SOON(alice->listener.received.size() == kBurst, 4 * kWaitMs);
    // Told up to its last message, however the burst was spread over frames.
    ASSERT_SOON(tells.unread == kBurst, kWaitMs);
    alice->kit->removeDelegate(&tells);
    ASSERT_FALSE(tells.at.isEmpty());
    // Told every turn, the tells come a millisecond or less apart. The kit
    // times its frame as it starts to tell and the test as the tell reaches
    // it: a thread put aside between the two on a machine with every core
    // busy shortens the gap the test sees by a few milliseconds, so half a
    // frame is judged.
    QStringList closer; // intervals under half a frame, in ms
    for (qsizetype i = 1; i < tells.at.size(); ++i)
        if (tells.at.at(i) - tells.at.at(i - 1) < 8)
            closer.append(QString::number(tells.at.at(i) - tells.at.at(i - 1)));
    EXPECT_TRUE(closer.isEmpty()) << closer.size() << " of " << tells.at.size() << " tells for " << kBurst
                                  << " messages came within half a frame of the one before: "
                                  << closer.join(u',').toStdString() << " ms";
    EXPECT_TRUE(tells.chatters.contains(QStringLiteral("bob")));
}

// A turn of the event loop takes in a few of a burst's messages, and stops
// early once it has run long: with a listener that takes 5 ms a message, each
// turn takes one, where it took sixteen and held the screen for 80 ms.
TEST_F(ImKitTest, ATurnTakesInMessagesOnlyWhileItIsShort)
{
    constexpr int kBurst = 40;
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);
    struct SlowListener final : ImChatManagerDelegate
    {
        QObject context;
        bool inTurn = false;
        int thisTurn = 0;
        int mostInATurn = 0;
        int received = 0;
        void didReceiveMessage(const ImMessagePtr &) override
        {
            ++received;
            if (!std::exchange(inTurn, true)) {
                thisTurn = 0;
                QMetaObject::invokeMethod(&context, [this] { inTurn = false; }, Qt::QueuedConnection);
            }
            mostInATurn = std::max(mostInATurn, ++thisTurn);
            QThread::msleep(5);
        }
    } slow;
    alice->kit->addDelegate(&slow);
    for (int i = 0; i < kBurst; ++i)
        bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("第%1条").arg(i)));
    ASSERT_SOON(slow.received == kBurst, 4 * kWaitMs);
    alice->kit->removeDelegate(&slow);
    EXPECT_EQ(slow.mostInATurn, 1);
}

TEST_F(ImKitTest, GroupMessageNamesTheSenderTheServerVouchedFor)
{
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);

    std::optional<QStringList> occupants;
    alice->kit->asyncFetchOccupantList(QStringLiteral("FAMILY1"), [&](const QStringList &names, const std::optional<Error> &e) {
        EXPECT_EQ(e, std::nullopt);
        occupants = names;
    });
    ASSERT_SOON(occupants.has_value(), kWaitMs);
    auto sorted = *occupants;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")}));

    const QVariantMap forged{{QStringLiteral("from"), QStringLiteral("carol")}, {QStringLiteral("nick"), QStringLiteral("carol")}};
    bob->send(QStringLiteral("family1"), ImMessageBody::textBody(QStringLiteral("hello family")), forged,
              ImMessageType::GroupChat);
    ASSERT_SOON(!alice->listener.received.isEmpty(), kWaitMs);
    ASSERT_SOON(bob->listener.sent.size() == 1, kWaitMs);
    const auto got = alice->listener.received.first();
    EXPECT_EQ(got->messageType, ImMessageType::GroupChat);
    EXPECT_EQ(got->conversationChatter, QStringLiteral("family1"));
    EXPECT_EQ(got->groupSenderName, QStringLiteral("bob"));
    EXPECT_EQ(got->ext, forged); // carried, but never taken as identity
    // The room sends Bob his own message back before Alice's answer: once the
    // answer is in, the echo has been through Bob's kit too.
    const auto answer = alice->send(QStringLiteral("family1"), ImMessageBody::textBody(QStringLiteral("hello bob")), {},
                                    ImMessageType::GroupChat);
    ASSERT_SOON(bob->receivedWith(answer->messageId) != nullptr, kWaitMs);
    ASSERT_EQ(bob->listener.received.size(), 1) << "the room's echo is not a new message";
}

// Even where the school's records once named an owner, the group belongs to
// the server: no member owns it, and each may block it for themselves.
TEST_F(ImKitTest, ABlockedGroupIsSilentAndNoMemberOwnsIt)
{
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    auto carol = client(QStringLiteral("carol"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);
    ASSERT_EQ(carol->login(), std::nullopt);

    std::optional<ImGroup> carolsView;
    carol->kit->asyncFetchGroupInfo(QStringLiteral("family1"), [&](const ImGroup &g, const std::optional<Error> &e) {
        EXPECT_EQ(e, std::nullopt);
        carolsView = g;
    });
    ASSERT_SOON(carolsView.has_value(), kWaitMs);
    EXPECT_FALSE(carolsView->isOwner);
    EXPECT_TRUE(carolsView->owner.isEmpty()) << qPrintable(carolsView->owner);

    std::optional<ImGroup> blocked;
    alice->kit->asyncBlockGroup(QStringLiteral("family1"), [&](const ImGroup &g, const std::optional<Error> &e) {
        EXPECT_EQ(e, std::nullopt);
        blocked = g;
    });
    ASSERT_SOON(blocked.has_value(), kWaitMs);
    EXPECT_TRUE(blocked->isBlocked);

    // Bob's group message; once Carol has it the room has sent it to every
    // occupant, so a direct message sent after it reaches Alice after it.
    bob->send(QStringLiteral("family1"), ImMessageBody::textBody(QStringLiteral("to the group")), {}, ImMessageType::GroupChat);
    ASSERT_SOON(!carol->listener.received.isEmpty(), kWaitMs);
    bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("direct")));
    ASSERT_SOON(!alice->listener.received.isEmpty(), kWaitMs);
    EXPECT_EQ(alice->listener.received.size(), 1);
    EXPECT_EQ(alice->listener.received.first()->firstBody()->text, QStringLiteral("direct"));

    // The block is kept on the server: a new login still has it.
    alice->restart(server);
    ASSERT_EQ(alice->login(), std::nullopt);
    std::optional<ImGroup> info;
    alice->kit->asyncFetchGroupInfo(QStringLiteral("family1"), [&](const ImGroup &g, const std::optional<Error> &e) {
        EXPECT_EQ(e, std::nullopt);
        info = g;
    });
    ASSERT_SOON(info.has_value(), kWaitMs);
    EXPECT_TRUE(info->isBlocked);
    EXPECT_EQ(info->groupSubject, QStringLiteral("Family one"));
    EXPECT_TRUE(info->owner.isEmpty());

    // Asked just before the unblock, the group's answer comes after it (the
    // members are fetched first) and tells what holds by then.
    std::optional<ImGroup> asked;
    alice->kit->asyncFetchGroupInfo(QStringLiteral("family1"), [&](const ImGroup &g, const std::optional<Error> &) { asked = g; });
    std::optional<ImGroup> unblocked;
    alice->kit->asyncUnblockGroup(QStringLiteral("family1"), [&](const ImGroup &g, const std::optional<Error> &) { unblocked = g; });
    ASSERT_SOON(unblocked.has_value() && asked.has_value(), kWaitMs);
    EXPECT_FALSE(unblocked->isBlocked);
    EXPECT_FALSE(asked->isBlocked);
}

TEST_F(ImKitTest, ADroppedConnectionIsReportedAndRecovered)
{
    // Alice reaches the server through a relay that can break her connection.
    TcpProxy relay(server.port());
    ASSERT_TRUE(relay.start());
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ImKit::Server viaRelay = alice->kit->server();
    viaRelay.port = relay.port();
    alice->kit->setServer(viaRelay);
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);

    relay.cut();
    ASSERT_SOON(alice->listener.connectionStates.contains(1), kWaitMs);
    EXPECT_FALSE(alice->kit->isConnected());
    EXPECT_TRUE(alice->kit->isLoggedIn());
    relay.resume();
    ASSERT_SOON(alice->listener.connectionStates.endsWith(0), 2 * kWaitMs);

    bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("after the break")));
    ASSERT_SOON(!alice->listener.received.isEmpty(), kWaitMs);
    EXPECT_EQ(alice->listener.received.last()->firstBody()->text, QStringLiteral("after the break"));
}

// Alice speaks through a relay that can hold back or change what the server
// tells her; Bob, the recipient, shows what the server really has.
class ImKitDeliveryTest : public ImKitTest
{
protected:
    void SetUp() override
    {
        ImKitTest::SetUp();
        relay = std::make_unique<TcpProxy>(server.port());
        ASSERT_TRUE(relay->start());
        alice = client(QStringLiteral("alice"));
        bob = client(QStringLiteral("bob"));
        ImKit::Server viaRelay = alice->kit->server();
        viaRelay.port = relay->port();
        alice->kit->setServer(viaRelay);
        ASSERT_EQ(alice->login(), std::nullopt);
        ASSERT_EQ(bob->login(), std::nullopt);
    }

    // Sends `text` to Bob and waits until the server has handed it to him.
    ImMessagePtr sendUntilBobHasIt(const QString &text)
    {
        const auto message = alice->send(QStringLiteral("bob"), ImMessageBody::textBody(text));
        const bool arrived = QTest::qWaitFor([&] { return bob->receivedWith(message->messageId) != nullptr; }, kWaitMs);
        EXPECT_TRUE(arrived) << text.toStdString();
        return message;
    }

    std::unique_ptr<TcpProxy> relay;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
};

TEST_F(ImKitDeliveryTest, SentOnlyOnceTheServerConfirmsItAndFailedWhenTheStreamEndsFirst)
{
    // The server has the message (Bob got it) but its confirmation is held back.
    relay->holdRepliesTo("first-held");
    const auto first = sendUntilBobHasIt(QStringLiteral("first-held"));
    EXPECT_EQ(first->deliveryState, ImDeliveryState::Delivering);
    EXPECT_TRUE(alice->listener.sent.isEmpty());
    relay->release();
    ASSERT_SOON(first->deliveryState == ImDeliveryState::Delivered, kWaitMs);
    EXPECT_TRUE(alice->listener.sendErrors.isEmpty());

    // The stream breaks before the confirmation comes: never told sent.
    relay->holdRepliesTo("second-held");
    const auto second = sendUntilBobHasIt(QStringLiteral("second-held"));
    relay->cut(false);
    relay->release(); // nothing held back from here on
    ASSERT_SOON(second->deliveryState == ImDeliveryState::Failed, kWaitMs);
    ASSERT_EQ(alice->listener.sent.size(), 2);
    EXPECT_EQ(alice->listener.sent.last(), second);
    EXPECT_EQ(alice->listener.sendErrors.size(), 1);

    // Back on line, the failed message goes again under its own id.
    ASSERT_SOON(alice->listener.connectionStates.endsWith(0), 2 * kWaitMs);
    ASSERT_EQ(alice->kit->asyncResendMessage(second->messageId), second);
    ASSERT_SOON(second->deliveryState == ImDeliveryState::Delivered, kWaitMs);
    // The server had it the first time: Bob shows it once all the same.
    sendUntilBobHasIt(QStringLiteral("third"));
    EXPECT_EQ(bob->timesReceived(second->messageId), 1);
}

// A message still on its way when the app ends fails at the next start and
// goes again under its own id: the recipient shows it once.
TEST_F(ImKitDeliveryTest, AMessageLeftSendingAtQuitFailsAtTheNextStartAndGoesAgainOnce)
{
    relay->hold();
    const auto left = alice->send(QStringLiteral("bob"), ImMessageBody::textBody(QStringLiteral("left sending")));
    const QString id = left->messageId;
    ASSERT_EQ(left->deliveryState, ImDeliveryState::Delivering);
    alice->restart(server); // the app ends and starts again, now straight to the server
    relay->release();       // what the relay kept may still reach the server late
    ASSERT_EQ(alice->login(), std::nullopt);
    const auto conversation = alice->kit->conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
    const auto held = conversation->loadNumbersOfMessages(10, std::numeric_limits<qint64>::max());
    const auto stored = std::find_if(held.begin(), held.end(), [&](const ImMessagePtr &m) { return m->messageId == id; });
    ASSERT_NE(stored, held.end());
    EXPECT_EQ((*stored)->deliveryState, ImDeliveryState::Failed);

    const auto again = alice->kit->asyncResendMessage(id);
    ASSERT_NE(again, nullptr) << "a message failed at start-up can be sent again";
    ASSERT_SOON(again->deliveryState == ImDeliveryState::Delivered, kWaitMs);
    ASSERT_SOON(bob->receivedWith(id) != nullptr, kWaitMs);
    sendUntilBobHasIt(QStringLiteral("after"));
    EXPECT_EQ(bob->timesReceived(id), 1);
}

// A server that reads a long burst slowly is still taking it: while its count
// keeps going up the stream stands, however long the whole burst takes.
TEST_F(ImKitDeliveryTest, ALongBurstToAServerThatReadsSlowlyIsNotReportedLost)
{
    constexpr int kBurst = 400;
    constexpr int kBytesPerSecond = 6000;      // about 25 s for the burst, past one 15 s deadline
    constexpr qint64 kLongerThanADeadlineMs = 16000;
    const QString padding(200, QLatin1Char('x'));
    relay->throttleRequests(kBytesPerSecond);
    QElapsedTimer clock;
    clock.start();
    QList<ImMessagePtr> burst;
    for (int i = 0; i < kBurst; ++i)
        burst.append(alice->send(QStringLiteral("bob"), ImMessageBody::textBody(QStringLiteral("burst %1 ").arg(i) + padding)));
    const auto delivering = [&] {
        return std::count_if(burst.begin(), burst.end(),
                             [](const ImMessagePtr &m) { return m->deliveryState == ImDeliveryState::Delivering; });
    };
    ASSERT_SOON(delivering() == 0, 12 * kWaitMs);
    EXPECT_GT(clock.elapsed(), kLongerThanADeadlineMs) << "the server read the burst within one deadline: nothing was tried";
    EXPECT_EQ(alice->listener.sendErrors, QStringList());
    EXPECT_EQ(std::count_if(burst.begin(), burst.end(),
                            [](const ImMessagePtr &m) { return m->deliveryState == ImDeliveryState::Delivered; }),
              kBurst);
    EXPECT_FALSE(alice->listener.connectionStates.contains(1)) << "the stream was dropped on the way";
    relay->throttleRequests(0);
    ASSERT_SOON(bob->listener.received.size() >= kBurst, kWaitMs);
    EXPECT_EQ(bob->listener.received.size(), kBurst);
}

// A room line from a nick the server named no account for (a server that
// does not say who is behind a nick) is dropped: a nick alone names nobody.
TEST_F(ImKitDeliveryTest, ARoomLineFromANickTheServerNamedNoAccountForIsDropped)
{
    const auto join = [](Client &c) {
        std::optional<std::optional<Error>> joined;
        c.kit->asyncJoinChatroom(QStringLiteral("live42"), [&](const std::optional<Error> &e) { joined = e; });
        return QTest::qWaitFor([&] { return joined.has_value(); }, kWaitMs) && !joined->has_value();
    };
    const QRegularExpression realAddress(QStringLiteral("\\sjid=(['\"])[^'\"]*\\1"));
    bool namelessPassed = false; // on its way to Alice
    int archivesAnswered = 0;    // the room's archive, read on joining
    relay->rewriteReplies([realAddress, &namelessPassed, &archivesAnswered](const QByteArray &data) {
        namelessPassed = namelessPassed || data.contains("nameless");
        archivesAnswered += int(data.count("<fin "));
        return QString::fromUtf8(data).remove(realAddress).toUtf8();
    });
    ASSERT_TRUE(join(*alice));
    // Read before Bob speaks: read later, the archive's copy of his line
    // names him, once the relay no longer takes the names out.
    ASSERT_SOON(archivesAnswered > 0, kWaitMs);
    ASSERT_TRUE(join(*bob));
    ASSERT_SOON(alice->listener.comings.contains(QStringLiteral("live42/bob")), kWaitMs);
    bob->send(QStringLiteral("live42"), ImMessageBody::textBody(QStringLiteral("nameless")), {}, ImMessageType::ChatRoom);
    // Bob's line reaches Alice nameless before the server names anyone again.
    ASSERT_SOON(namelessPassed, kWaitMs);

    // Carol comes in once the server names its occupants again: her line counts, Bob's did not.
    relay->rewriteReplies(nullptr);
    auto carol = client(QStringLiteral("carol"));
    ASSERT_EQ(carol->login(), std::nullopt);
    ASSERT_TRUE(join(*carol));
    const auto named = carol->send(QStringLiteral("live42"), ImMessageBody::textBody(QStringLiteral("named")), {},
                                   ImMessageType::ChatRoom);
    ASSERT_SOON(alice->receivedWith(named->messageId) != nullptr, kWaitMs);
    EXPECT_EQ(alice->receivedWith(named->messageId)->groupSenderName, QStringLiteral("carol"));
    ASSERT_EQ(alice->listener.received.size(), 1) << alice->listener.received.first()->firstBody()->text.toStdString();
}

// Through a server that leaves a sender's stamps in place, a backdated stamp
// the sender wrote still says nothing: only the server's own counts.
TEST_F(ImKitDeliveryTest, ABackdatedStampTheSenderWroteIsIgnoredWhereTheServerLeavesIt)
{
    relay->rewriteReplies([](const QByteArray &data) {
        return QByteArray(data).replace(
            "<body>backdated</body>",
            "<body>backdated</body><delay xmlns='urn:xmpp:delay' stamp='2001-01-01T00:00:00Z'/>"
            "<delay xmlns='urn:xmpp:delay' from='bob@localhost' stamp='2001-01-01T00:00:00Z'/>"
            "<x xmlns='jabber:x:delay' stamp='20010101T00:00:00'/>");
    });
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const auto sent = bob->send(QStringLiteral("alice"), ImMessageBody::textBody(QStringLiteral("backdated")));
    ASSERT_SOON(alice->receivedWith(sent->messageId) != nullptr, kWaitMs);
    EXPECT_GE(alice->receivedWith(sent->messageId)->timestamp, before / 1000 * 1000) << "placed in whole seconds";
}

TEST_F(ImKitDeliveryTest, ConfirmationsTheServerCannotMeanConfirmNothing)
{
    const QRegularExpression count(QStringLiteral("(<a\\s[^>]*\\bh=['\"])([^'\"]*)(['\"])"));
    const auto changingCounts = [&](std::function<QString(const QString &)> change) {
        return [count, change](const QByteArray &data) {
            QString text = QString::fromUtf8(data);
            QString out;
            qsizetype last = 0;
            for (auto it = count.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                out += text.mid(last, match.capturedStart(2) - last) + change(match.captured(2));
                last = match.capturedEnd(2);
            }
            return (out + text.mid(last)).toUtf8();
        };
    };
    const struct {
        const char *name;
        std::function<QString(const QString &)> change;
        bool afterAGoodOne; // one message confirmed truly before the count goes wrong
    } cases[] = {
        {"more than was sent", [](const QString &h) { return QString::number(h.toUInt() + 1000); }, false},
        {"one more than was sent", [](const QString &h) { return QString::number(h.toUInt() + 1); }, false},
        {"going backwards", [](const QString &) { return QStringLiteral("0"); }, true},
        {"wrapping around to the top", [](const QString &) { return QStringLiteral("4294967295"); }, true},
        {"not a number", [](const QString &) { return QStringLiteral("many"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.afterAGoodOne) {
            const auto good = sendUntilBobHasIt(QStringLiteral("good"));
            ASSERT_SOON(good->deliveryState == ImDeliveryState::Delivered, kWaitMs);
        }
        const int reconnections = int(alice->listener.connectionStates.count(0));
        relay->rewriteReplies(changingCounts(c.change));
        const auto lied = alice->send(QStringLiteral("bob"), ImMessageBody::textBody(QStringLiteral("lied about")));
        // A server whose count cannot be true is not believed: the message fails, the stream starts again.
        ASSERT_SOON(lied->deliveryState != ImDeliveryState::Delivering, kWaitMs);
        EXPECT_EQ(lied->deliveryState, ImDeliveryState::Failed);
        relay->rewriteReplies(nullptr);
        ASSERT_SOON(alice->listener.connectionStates.count(0) > reconnections, 2 * kWaitMs);
        const auto after = sendUntilBobHasIt(QStringLiteral("after"));
        ASSERT_SOON(after->deliveryState == ImDeliveryState::Delivered, kWaitMs);
    }
}

TEST_F(ImKitTest, AServerThatRefusesStreamAcknowledgementsConfirmsByItsAnswers)
{
    TcpProxy relay(server.port());
    ASSERT_TRUE(relay.start());
    relay.rewriteReplies([](const QByteArray &data) {
        static const QRegularExpression enabled(QStringLiteral("<enabled\\s[^>]*/>"));
        return QString::fromUtf8(data).replace(enabled, QStringLiteral("<failed xmlns='urn:xmpp:sm:3'/>")).toUtf8();
    });
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ImKit::Server viaRelay = alice->kit->server();
    viaRelay.port = relay.port();
    alice->kit->setServer(viaRelay);
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);

    relay.holdRepliesTo("held");
    const auto message = alice->send(QStringLiteral("bob"), ImMessageBody::textBody(QStringLiteral("held")));
    ASSERT_SOON(bob->receivedWith(message->messageId), kWaitMs);
    EXPECT_EQ(message->deliveryState, ImDeliveryState::Delivering);
    relay.release();
    ASSERT_SOON(message->deliveryState == ImDeliveryState::Delivered, kWaitMs);
}

TEST_F(ImKitTest, ASecondLoginElsewhereEndsTheFirst)
{
    auto first = client(QStringLiteral("alice"));
    ASSERT_EQ(first->login(), std::nullopt);
    Client second(QStringLiteral("alice"), QStringLiteral("alice-pw"), folders.filePath(QStringLiteral("second")), server);
    ASSERT_EQ(second.login(), std::nullopt);
    ASSERT_SOON(first->listener.otherDevice, kWaitMs);
    EXPECT_FALSE(first->kit->isLoggedIn());
    EXPECT_TRUE(second.kit->isLoggedIn());
}

TEST_F(ImKitTest, AnAccountRemovedFromTheServerIsSignedOut)
{
    auto carol = client(QStringLiteral("carol"));
    ASSERT_EQ(carol->login(), std::nullopt);
    QString error;
    ASSERT_TRUE(server.provision(QJsonObject{{QStringLiteral("removed"), QJsonArray{QStringLiteral("carol")}}}, &error))
        << error.toStdString();
    ASSERT_SOON(carol->listener.removedFromServer, kWaitMs);
    EXPECT_FALSE(carol->kit->isLoggedIn());
    EXPECT_FALSE(carol->listener.otherDevice);
}

TEST_F(ImKitTest, ChatRoomJoinedOnceCarriesCommands)
{
    auto alice = client(QStringLiteral("alice"));
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(bob->login(), std::nullopt);
    for (auto *c : {alice.get(), bob.get()}) {
        std::optional<std::optional<Error>> joined;
        c->kit->asyncJoinChatroom(QStringLiteral("live42"), [&](const std::optional<Error> &e) { joined = e; });
        ASSERT_SOON(joined.has_value(), kWaitMs);
        EXPECT_EQ(*joined, std::nullopt);
    }
    std::optional<std::optional<Error>> again;
    alice->kit->asyncJoinChatroom(QStringLiteral("live42"), [&](const std::optional<Error> &e) { again = e; });
    ASSERT_SOON(again.has_value(), kWaitMs);
    ASSERT_TRUE(again->has_value());
    EXPECT_EQ((*again)->code, 1044);
    // Alice was there first: she hears Bob come in, named by the server.
    ASSERT_SOON(alice->listener.comings.contains(QStringLiteral("live42/bob")), kWaitMs);
    EXPECT_FALSE(bob->listener.comings.contains(QStringLiteral("live42/bob")));

    bob->send(QStringLiteral("live42"), ImMessageBody::commandBody(QStringLiteral("10")),
              {{QStringLiteral("type"), 10}}, ImMessageType::ChatRoom);
    ASSERT_SOON(!alice->listener.commands.isEmpty(), kWaitMs);
    const auto got = alice->listener.commands.first();
    EXPECT_EQ(got->messageType, ImMessageType::ChatRoom);
    EXPECT_EQ(got->groupSenderName, QStringLiteral("bob"));
    EXPECT_EQ(got->firstBody()->action, QStringLiteral("10"));
    // Alice's command reaches Bob after the room's copy of his own.
    alice->send(QStringLiteral("live42"), ImMessageBody::commandBody(QStringLiteral("11")),
                {{QStringLiteral("type"), 11}}, ImMessageType::ChatRoom);
    ASSERT_SOON(!bob->listener.commands.isEmpty(), kWaitMs);
    ASSERT_EQ(bob->listener.commands.size(), 1) << "the sender's own command is not handed back";
    EXPECT_EQ(bob->listener.commands.first()->firstBody()->action, QStringLiteral("11"));

    std::optional<std::optional<Error>> left;
    alice->kit->asyncLeaveChatroom(QStringLiteral("live42"), [&](const std::optional<Error> &e) { left = e; });
    ASSERT_SOON(left.has_value(), kWaitMs);
    EXPECT_EQ(*left, std::nullopt);
    ASSERT_SOON(bob->listener.goings.contains(QStringLiteral("live42/alice")), kWaitMs);

    // A client may not make a room of its own by joining it.
    std::optional<std::optional<Error>> made;
    bob->kit->asyncJoinChatroom(QStringLiteral("mine"), [&](const std::optional<Error> &e) { made = e; });
    ASSERT_SOON(made.has_value(), kWaitMs);
    EXPECT_TRUE(made->has_value());
}

TEST_F(ImKitTest, AutomaticLoginFollowsItsSwitch)
{
    auto alice = client(QStringLiteral("alice"));
    alice->kit->setIsAutoLoginEnabled(true);
    ASSERT_EQ(alice->login(), std::nullopt);

    // The next start signs in by itself while the switch is on...
    alice->restart(server);
    alice->kit->setIsAutoLoginEnabled(true);
    alice->kit->application(ImKit::ApplicationEvent::DidFinishLaunching);
    ASSERT_SOON(alice->listener.autoLogin.has_value(), kWaitMs);
    EXPECT_EQ(*alice->listener.autoLogin, std::nullopt);
    EXPECT_TRUE(alice->kit->isLoggedIn());

    // ...and not once it has been switched off.
    alice->kit->setIsAutoLoginEnabled(false);
    alice->restart(server);
    alice->listener.autoLogin.reset();
    alice->kit->setIsAutoLoginEnabled(true);
    alice->kit->application(ImKit::ApplicationEvent::DidFinishLaunching);
    EXPECT_FALSE(alice->kit->isLoggedIn());
    // Nothing was started: a login by hand is not refused as "under way".
    EXPECT_EQ(alice->login(), std::nullopt);
    EXPECT_FALSE(alice->listener.autoLogin.has_value());
}

TEST_F(ImKitTest, BuddyListAndGroupSettingsComeFromTheServer)
{
    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    std::optional<QList<ImBuddy>> buddies;
    alice->kit->asyncFetchBuddyList([&](const QList<ImBuddy> &list, const std::optional<Error> &e) {
        EXPECT_EQ(e, std::nullopt);
        buddies = list;
    });
    ASSERT_SOON(buddies.has_value(), kWaitMs);
    ASSERT_EQ(buddies->size(), 1);
    EXPECT_EQ(buddies->first().username, QStringLiteral("bob"));
    EXPECT_EQ(buddies->first().subscription, QStringLiteral("both"));

    alice->kit->ignoreGroupPushNotification(QStringLiteral("Family1"), true);
    alice->kit->updatePushOptions(ImKit::PushOptions{1});
    std::optional<QList<ImGroup>> groups; // answered after the settings were written
    alice->kit->asyncFetchMyGroupsList([&](const QList<ImGroup> &list, const std::optional<Error> &) { groups = list; });
    ASSERT_SOON(groups.has_value(), kWaitMs);
    ASSERT_EQ(groups->size(), 1);
    EXPECT_EQ(groups->first().groupId, QStringLiteral("family1"));

    alice->restart(server);
    ASSERT_EQ(alice->login(), std::nullopt);
    EXPECT_EQ(alice->kit->ignoredGroupIds(), QStringList{QStringLiteral("family1")});
    EXPECT_EQ(alice->kit->pushOptions().displayStyle, 1);
}

// The school's links make the buddy lists: a link that goes (a parent
// unlinked from a pupil) takes the entry off both lists, and a signed-in
// client hears of it at once.
TEST_F(ImKitTest, ABuddyTheSchoolNoLongerLinksLeavesBothListsAndTheClientHears)
{
    const auto buddiesOf = [](Client &c) {
        std::optional<QStringList> names;
        c.kit->asyncFetchBuddyList([&](const QList<ImBuddy> &list, const std::optional<Error> &) {
            names = QStringList();
            for (const auto &b : list)
                names->append(b.username);
        });
        return QTest::qWaitFor([&] { return names.has_value(); }, kWaitMs) ? *names : QStringList{QStringLiteral("?")};
    };
    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_EQ(buddiesOf(*alice), QStringList{QStringLiteral("bob")});

    QString error;
    ASSERT_TRUE(server.provision(QJsonObject{{QStringLiteral("rosters"),
                                              QJsonObject{{QStringLiteral("alice"), QJsonArray{}},
                                                          {QStringLiteral("bob"), QJsonArray{}}}}},
                                 &error))
        << error.toStdString();
    ASSERT_SOON(alice->listener.buddiesRemoved.contains(QStringLiteral("bob")), kWaitMs);
    EXPECT_TRUE(alice->kit->buddyList().isEmpty());
    EXPECT_EQ(buddiesOf(*alice), QStringList());
    auto bob = client(QStringLiteral("bob"));
    ASSERT_EQ(bob->login(), std::nullopt);
    EXPECT_EQ(buddiesOf(*bob), QStringList());
}

// The online expert answers every question and, never signed in, keeps no
// copy of any: its offline store grew with every question asked.
TEST_F(ImKitTest, TheExpertAnswersAndKeepsNoOfflineCopies)
{
    const QString expert = QStringLiteral("35855572");
    QString error;
    ASSERT_TRUE(server.provision(accounts({expert}), &error)) << error.toStdString();
    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    constexpr int kQuestions = 3;
    for (int i = 0; i < kQuestions; ++i)
        alice->send(expert, ImMessageBody::textBody(QStringLiteral("问题 %1").arg(i)));
    ASSERT_SOON(alice->listener.received.size() == kQuestions, kWaitMs);
    for (const auto &answer : alice->listener.received)
        EXPECT_EQ(answer->from, expert);
    const QString offline = server.folder() + QStringLiteral("/data/localhost/offline");
    EXPECT_FALSE(QFile::exists(offline + QLatin1Char('/') + expert + QStringLiteral(".list")))
        << QDir(offline).entryList(QDir::Files).join(QLatin1Char(',')).toStdString();
}

TEST_F(ImKitTest, ADeeplyNestedMessageIsDroppedLiveAndFromAGroupsHistory)
{
    constexpr int kDepth = 34000; // about 240 KB, within what the server lets through
    // The server spends seconds of processor time on each such stanza, and a
    // busy machine stretches that several times over: its work is waited for
    // on its own, before the client's steps are timed.
    constexpr int kServerWorkMs = 60000;
    RawClient mallory(server, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(mallory.waitConnected());
    // In the family group first, so that it is in the room's history for the next join.
    mallory.send("<presence to='family1@conference.localhost/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    mallory.send(deepMessage(QStringLiteral("family1@conference.localhost"), "groupchat", "deep-group", kDepth));
    mallory.send(textMessage(QStringLiteral("family1@conference.localhost"), "groupchat", "after-group", "still here"));
    ASSERT_TRUE(mallory.waitTaken(kServerWorkMs)) << "the room never took the messages";

    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    ASSERT_SOON(alice->receivedWith(QStringLiteral("after-group")), kWaitMs);

    mallory.send(deepMessage(QStringLiteral("alice@localhost"), "chat", "deep-chat", kDepth));
    mallory.send(textMessage(QStringLiteral("alice@localhost"), "chat", "after-chat", "and here"));
    ASSERT_TRUE(mallory.waitTaken(kServerWorkMs)) << "the server never took the messages";
    ASSERT_SOON(alice->receivedWith(QStringLiteral("after-chat")), kWaitMs);
    EXPECT_FALSE(alice->receivedWith(QStringLiteral("deep-group")));
    EXPECT_FALSE(alice->receivedWith(QStringLiteral("deep-chat")));
    EXPECT_EQ(alice->listener.received.size(), 2);
}

// A sender's own delay stamp says nothing about when it wrote: a message
// stamped 2099, live or kept for an offline reader, takes the time the server
// gives it, never later than now.
TEST_F(ImKitTest, DelayStampsComeOnlyFromTheServer)
{
    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    RawClient mallory(server, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(mallory.waitConnected());
    const auto forged = [](const QString &to, const QByteArray &id) {
        return "<message to='" + to.toUtf8() + "@localhost' type='chat' id='" + id + "'><body>from the future</body>"
               "<delay xmlns='urn:xmpp:delay' stamp='2099-01-01T00:00:00Z'/>"
               "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='2099-01-01T00:00:00Z'/>"
               "<x xmlns='jabber:x:delay' stamp='20990101T00:00:00'/></message>";
    };
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    mallory.send(forged(QStringLiteral("alice"), "live-1"));
    ASSERT_SOON(alice->receivedWith(QStringLiteral("live-1")) != nullptr, kWaitMs);
    EXPECT_GE(alice->receivedWith(QStringLiteral("live-1"))->timestamp, before / 1000 * 1000) << "placed in whole seconds";
    EXPECT_LE(alice->receivedWith(QStringLiteral("live-1"))->timestamp, QDateTime::currentMSecsSinceEpoch());

    // Carol has not signed in: the server keeps hers and stamps them itself.
    const qint64 whileAway = QDateTime::currentMSecsSinceEpoch();
    mallory.send(forged(QStringLiteral("carol"), "offline-1"));
    mallory.send(textMessage(QStringLiteral("carol@localhost"), "chat", "offline-2", "later"));
    auto carol = client(QStringLiteral("carol"));
    ASSERT_EQ(carol->login(), std::nullopt);
    ASSERT_SOON(carol->receivedWith(QStringLiteral("offline-2")) != nullptr, kWaitMs);
    const auto kept = carol->receivedWith(QStringLiteral("offline-1"));
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(kept->timestamp, whileAway / 1000 * 1000) << "the server's stamp counts whole seconds";
    EXPECT_LE(kept->timestamp, QDateTime::currentMSecsSinceEpoch());
    const auto conversation = carol->kit->conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
    ASSERT_TRUE(conversation->latestMessage());
    EXPECT_LE(conversation->latestMessage()->timestamp, QDateTime::currentMSecsSinceEpoch())
        << "a stamp from the future never stays the newest";
}

TEST_F(ImKitTest, RepliesCountOnlyFromTheAddressAsked)
{
    // Alice's requests wait in a relay while another member answers them first.
    TcpProxy relay(server.port());
    ASSERT_TRUE(relay.start());
    auto alice = client(QStringLiteral("alice"));
    ImKit::Server viaRelay = alice->kit->server();
    viaRelay.port = relay.port();
    alice->kit->setServer(viaRelay);
    ASSERT_EQ(alice->login(), std::nullopt);
    RawClient mallory(server, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(mallory.waitConnected());

    relay.hold();
    std::optional<QList<ImBuddy>> buddies;
    alice->kit->asyncFetchBuddyList([&](const QList<ImBuddy> &list, const std::optional<Error> &) { buddies = list; });
    // Answers under every id a counting kit could have used, from an address other than the server.
    for (int i = 1; i <= 100; ++i) {
        mallory.send("<iq type='result' to='alice@localhost/orbitcampus' id='iq-" + QByteArray::number(i)
                     + "'><query xmlns='jabber:iq:roster'><item jid='mallory@localhost' subscription='both'/></query></iq>");
    }
    mallory.send(textMessage(QStringLiteral("alice@localhost"), "chat", "marker", "all sent"));
    ASSERT_SOON(alice->receivedWith(QStringLiteral("marker")), kWaitMs);
    relay.release();

    ASSERT_SOON(buddies.has_value(), kWaitMs);
    ASSERT_EQ(buddies->size(), 1);
    EXPECT_EQ(buddies->first().username, QStringLiteral("bob"));
}

TEST(ImMessageBodyTest, AnAttachmentLengthNoWholeNumberHoldsCountsAsUnknown)
{
    const struct {
        const char *json;
        qint64 length;
    } cases[] = {
        {R"({"type":2,"length":123456})", 123456},
        {R"({"type":2,"length":1e308})", 0},
        {R"({"type":2,"length":-1e308})", 0},
        {R"({"type":2,"length":9.3e18})", 0},
        {R"({"type":2,"length":-5})", 0},
        {R"({"type":2,"length":"12"})", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto body = ImMessageBody::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(body.fileLength, c.length);
    }
}

TEST_F(ImKitTest, AttachmentsComeOnlyFromTheUploadService)
{
    // A sender's own server, named as the picture's thumbnail and as a voice.
    LocalHttpServer elsewhere;
    elsewhere.route(QStringLiteral("/thumb.jpg"), "image/jpeg", pngOf(Qt::red));
    elsewhere.route(QStringLiteral("/voice.amr"), "audio/amr", QByteArray("#!AMR\n") + QByteArray(64, 'v'));
    ASSERT_TRUE(elsewhere.start());
    auto alice = client(QStringLiteral("alice"));
    ASSERT_EQ(alice->login(), std::nullopt);
    RawClient mallory(server, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(mallory.waitConnected());

    const auto payload = [](const QJsonObject &body) {
        const QJsonObject o{{QStringLiteral("bodies"), QJsonArray{body}}, {QStringLiteral("ts"), 1e308}};
        return "<orbit xmlns='urn:orbitcampus:im:0'>" + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)).toHtmlEscaped().toUtf8()
               + "</orbit>";
    };
    const QString thumb = elsewhere.url(QStringLiteral("/thumb.jpg")).toString();
    const QString voice = elsewhere.url(QStringLiteral("/voice.amr")).toString();
    mallory.send("<message to='alice@localhost' type='chat' id='picture'>"
                 + payload({{QStringLiteral("type"), 2}, {QStringLiteral("url"), thumb}, {QStringLiteral("thumb"), thumb},
                            {QStringLiteral("length"), 100}, {QStringLiteral("size"), QJsonObject{{QStringLiteral("w"), 8}, {QStringLiteral("h"), 6}}}})
                 + "</message>");
    mallory.send("<message to='alice@localhost' type='chat' id='voice'>"
                 + payload({{QStringLiteral("type"), 5}, {QStringLiteral("url"), voice}, {QStringLiteral("length"), 70},
                            {QStringLiteral("duration"), 2}})
                 + "</message>");
    ASSERT_SOON(alice->receivedWith(QStringLiteral("picture")) && alice->receivedWith(QStringLiteral("voice")), kWaitMs);
    const auto picture = alice->receivedWith(QStringLiteral("picture"))->firstBody();
    const auto voiceBody = alice->receivedWith(QStringLiteral("voice"))->firstBody();
    ASSERT_SOON(picture->thumbnailDownloadState == ImDownloadState::Failed
                    || picture->thumbnailDownloadState == ImDownloadState::Successed,
                kWaitMs);
    ASSERT_SOON(voiceBody->attachmentDownloadState == ImDownloadState::Failed
                    || voiceBody->attachmentDownloadState == ImDownloadState::Successed,
                kWaitMs);
    std::optional<std::optional<Error>> fetched;
    alice->kit->asyncFetchMessage(alice->receivedWith(QStringLiteral("picture")), [&](const std::optional<Error> &e) { fetched = e; });
    ASSERT_SOON(fetched.has_value(), kWaitMs);
    EXPECT_TRUE(fetched->has_value());
    EXPECT_EQ(picture->thumbnailDownloadState, ImDownloadState::Failed);
    EXPECT_EQ(voiceBody->attachmentDownloadState, ImDownloadState::Failed);
    EXPECT_EQ(elsewhere.hits(QStringLiteral("/thumb.jpg")), 0);
    EXPECT_EQ(elsewhere.hits(QStringLiteral("/voice.amr")), 0);
}
