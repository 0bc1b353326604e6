// The messaging kit and the family groups against a standard XMPP client
// (Debian's slixmpp, not code of this project) on the test Prosody: what one
// side writes the other reads unchanged, and a member of a family group can
// neither reconfigure, regrant nor destroy it.
#include "support/ChatPeer.h"
#include "support/ProsodyProcess.h"
#include "support/Wait.h"

#include "platform/kits/im/ImKit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

using namespace platform;

namespace {

constexpr int kWaitMs = 15000;
const QString kRoom = QStringLiteral("family1@conference.localhost");

// slixmpp in a child process: one JSON command a line in, one event a line out.
class StandardClient
{
public:
    StandardClient(const ProsodyProcess &server, const QString &name)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
        m_process.start(QStringLiteral(ORBIT_DEBIAN_PYTHON),
                        {QStringLiteral(ORBIT_STANDARD_CLIENT), name + QStringLiteral("@") + server.domain(),
                         name + QStringLiteral("-pw"), QString::number(server.port())});
    }
    ~StandardClient()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    [[nodiscard]] bool waitReady()
    {
        return QTest::qWaitFor([this] { return m_ready || m_process.state() == QProcess::NotRunning; }, kWaitMs)
            && m_ready;
    }

    // The server's answer to one command: empty when it was carried out, else its error condition.
    std::optional<QString> run(const QJsonObject &command)
    {
        const int before = int(m_results.size());
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        if (!QTest::qWaitFor([&] { return m_results.size() > before; }, kWaitMs))
            return std::nullopt;
        const auto result = m_results.at(before);
        return result.value(QStringLiteral("ok")).toBool() ? QString() : result.value(QStringLiteral("condition")).toString();
    }

    [[nodiscard]] const QList<QJsonObject> &messages() const { return m_messages; }

private:
    void readEvents()
    {
        while (m_process.canReadLine()) {
            const auto event = QJsonDocument::fromJson(m_process.readLine()).object();
            const QString kind = event.value(QStringLiteral("event")).toString();
            if (kind == QLatin1String("ready"))
                m_ready = true;
            else if (kind == QLatin1String("result"))
                m_results.append(event);
            else if (kind == QLatin1String("message"))
                m_messages.append(event);
        }
    }

    QProcess m_process;
    bool m_ready = false;
    QList<QJsonObject> m_results;
    QList<QJsonObject> m_messages;
};

QJsonObject command(const QString &name, std::initializer_list<std::pair<QString, QString>> fields = {})
{
    QJsonObject object{{QStringLiteral("cmd"), name}, {QStringLiteral("room"), kRoom}};
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

class StandardClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
    }

    // alice signs in with the kit; bob and mallory with the standard client.
    // bob is in the family group, mallory (a teacher of another class) is not.
    void provision(const QJsonObject &extra = {})
    {
        QJsonArray accounts;
        for (const auto &name : {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("mallory")})
            accounts.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("password"), name + QStringLiteral("-pw")}});
        QJsonObject group{{QStringLiteral("id"), QStringLiteral("family1")},
                          {QStringLiteral("name"), QStringLiteral("李子涵")},
                          {QStringLiteral("members"), QJsonArray{QStringLiteral("alice"), QStringLiteral("bob")}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            group.insert(it.key(), it.value());
        const QJsonObject lesson{{QStringLiteral("id"), QStringLiteral("lesson1")}, {QStringLiteral("name"), QStringLiteral("第一课")}};
        QString error;
        ASSERT_TRUE(server.provision(QJsonObject{{QStringLiteral("accounts"), accounts},
                                                 {QStringLiteral("groups"), QJsonArray{group}},
                                                 {QStringLiteral("chatrooms"), QJsonArray{lesson}}},
                                     &error))
            << error.toStdString();
    }

    void signInAlice()
    {
        QString error;
        ASSERT_TRUE(alice.signIn({QStringLiteral("alice"), QStringLiteral("alice-pw")}, server.port(), &error))
            << error.toStdString();
    }

    ProsodyProcess server;
    ChatPeer alice;
};

TEST_F(StandardClientTest, TextTravelsIntactBothWaysAloneAndInTheFamilyGroup)
{
    provision();
    signInAlice();
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());

    QString tenKilobytes;
    while (tenKilobytes.size() < 10 * 1024)
        tenKilobytes += QStringLiteral("今天的作业是 abc 123; ");
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"plain", QStringLiteral("明天八点到园，谢谢老师")},
        {"emoji codes and emoji", QStringLiteral("收到[(D)][):] ") + QString::fromUcs4(U"\U0001F60A\u263A")},
        {"10 kB", tenKilobytes},
        {"odd XML", QStringLiteral("<b>&amp;</b> ]]> <!-- no --> <?pi x?> \"'&lt;<![CDATA[x]]> </message>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int heard = int(alice.received().size());
        ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                           {QStringLiteral("to"), QStringLiteral("alice@localhost")},
                           {QStringLiteral("body"), c.text}}),
                  QString());
        ASSERT_SOON(alice.received().size() > heard, kWaitMs);
        EXPECT_EQ(alice.received().at(heard)->from, QStringLiteral("bob"));
        EXPECT_EQ(alice.received().at(heard)->firstBody()->text, c.text);

        const int got = int(bob.messages().size());
        const auto sent = alice.sendText(QStringLiteral("bob"), c.text);
        EXPECT_EQ(sent->deliveryState, ImDeliveryState::Delivered);
        ASSERT_SOON(bob.messages().size() > got, kWaitMs);
        EXPECT_EQ(bob.messages().at(got).value(QStringLiteral("body")).toString(), c.text);
    }

    // One group message each way, each naming its real sender.
    ASSERT_EQ(bob.run(command(QStringLiteral("join"), {{QStringLiteral("nick"), QStringLiteral("bob")}})), QString());
    const int heard = int(alice.received().size());
    ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                       {QStringLiteral("to"), kRoom},
                       {QStringLiteral("type"), QStringLiteral("groupchat")},
                       {QStringLiteral("body"), QStringLiteral("孩子今天 <有点> 咳嗽 & 发烧")}}),
              QString());
    ASSERT_SOON(alice.received().size() > heard, kWaitMs);
    const auto inGroup = alice.received().at(heard);
    EXPECT_EQ(inGroup->messageType, ImMessageType::GroupChat);
    EXPECT_EQ(inGroup->conversationChatter, QStringLiteral("family1"));
    EXPECT_EQ(inGroup->groupSenderName, QStringLiteral("bob"));
    EXPECT_EQ(inGroup->firstBody()->text, QStringLiteral("孩子今天 <有点> 咳嗽 & 发烧"));

    const auto fromGroup = [&] {
        for (const auto &m : bob.messages())
            if (m.value(QStringLiteral("type")).toString() == QLatin1String("groupchat")
                && m.value(QStringLiteral("from")).toString() == kRoom + QStringLiteral("/alice"))
                return m.value(QStringLiteral("body")).toString();
        return QString();
    };
    alice.sendText(QStringLiteral("family1"), QStringLiteral("好的，请多喝水"), ImMessageType::GroupChat);
    ASSERT_SOON(!fromGroup().isEmpty(), kWaitMs);
    EXPECT_EQ(fromGroup(), QStringLiteral("好的，请多喝水"));
}

// A room left behind by an earlier server, where a parent owned it, made a
// teacher of another class its admin and banned alice: provisioning puts every
// affiliation back to the school's records, and the group is the server's alone.
TEST_F(StandardClientTest, MembersCannotReconfigureRegrantOrDestroyTheirFamilyGroup)
{
    const QString config = server.folder() + QStringLiteral("/data/conference%2elocalhost/config");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile stale(config + QStringLiteral("/family1.dat"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("return { jid = \"family1@conference.localhost\";\n"
                "  _data = { persistent = true; members_only = false; whois = \"anyone\"; };\n"
                "  _affiliations = { [\"bob@localhost\"] = \"owner\"; [\"mallory@localhost\"] = \"admin\";\n"
                "                    [\"alice@localhost\"] = \"outcast\"; };\n"
                "  _affiliation_data = {}; };\n");
    stale.close();
    // The school's old provisioning also named a parent as the group's owner.
    provision({{QStringLiteral("owner"), QStringLiteral("bob")}});
    signInAlice();

    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    ASSERT_EQ(bob.run(command(QStringLiteral("join"), {{QStringLiteral("nick"), QStringLiteral("bob")}})), QString());
    const struct {
        const char *name;
        QJsonObject command;
    } refusals[] = {
        {"members-only off", command(QStringLiteral("configure"))},
        {"grant membership", command(QStringLiteral("grant"), {{QStringLiteral("jid"), QStringLiteral("mallory@localhost")},
                                                               {QStringLiteral("affiliation"), QStringLiteral("member")}})},
        {"grant admin", command(QStringLiteral("grant"), {{QStringLiteral("jid"), QStringLiteral("mallory@localhost")},
                                                          {QStringLiteral("affiliation"), QStringLiteral("admin")}})},
        {"remove the teacher", command(QStringLiteral("grant"), {{QStringLiteral("jid"), QStringLiteral("alice@localhost")},
                                                                 {QStringLiteral("affiliation"), QStringLiteral("none")}})},
        {"destroy", command(QStringLiteral("destroy"))},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        const auto answer = bob.run(r.command);
        ASSERT_TRUE(answer.has_value()) << "no answer";
        EXPECT_FALSE(answer->isEmpty()) << "carried out";
    }

    StandardClient mallory(server, QStringLiteral("mallory"));
    ASSERT_TRUE(mallory.waitReady());
    EXPECT_EQ(mallory.run(command(QStringLiteral("join"), {{QStringLiteral("nick"), QStringLiteral("mallory")}})),
              QStringLiteral("registration-required"));

    // The room stands, with the school's members only, and alice's group message reaches bob.
    std::optional<QStringList> occupants;
    alice.kit().asyncFetchOccupantList(QStringLiteral("family1"), [&](const QStringList &names, const std::optional<Error> &) {
        occupants = names;
    });
    ASSERT_SOON(occupants.has_value(), kWaitMs);
    auto sorted = *occupants;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    const auto sent = alice.sendText(QStringLiteral("family1"), QStringLiteral("通知：明天放假"), ImMessageType::GroupChat);
    EXPECT_EQ(sent->deliveryState, ImDeliveryState::Delivered);
    ASSERT_SOON(!bob.messages().isEmpty(), kWaitMs);
    EXPECT_EQ(bob.messages().last().value(QStringLiteral("body")).toString(), QStringLiteral("通知：明天放假"));
}

// A parent's replies while the teacher is away all reach her once she is
// back, however many and whatever her phone's clock says (the suite runs this
// again with it five minutes fast), each once and in order.
TEST_F(StandardClientTest, EveryGroupMessageSentWhileAwayArrivesOnceInOrder)
{
    constexpr int kAway = 200;
    constexpr int kCatchUpMs = 60000;
    provision();
    signInAlice();
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    ASSERT_EQ(bob.run(command(QStringLiteral("join"), {{QStringLiteral("nick"), QStringLiteral("bob")}})), QString());
    const auto say = [&](const QString &text) {
        return bob.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                        {QStringLiteral("to"), kRoom},
                        {QStringLiteral("type"), QStringLiteral("groupchat")},
                        {QStringLiteral("body"), text}});
    };
    // What the phone holds before she goes: a line of the room's and one of her own, stamped by her clock.
    ASSERT_EQ(say(QStringLiteral("before")), QString());
    ASSERT_SOON(!alice.received().isEmpty(), kWaitMs);
    ASSERT_EQ(alice.sendText(QStringLiteral("family1"), QStringLiteral("好的"), ImMessageType::GroupChat)->deliveryState,
              ImDeliveryState::Delivered);
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);

    ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("burst")},
                       {QStringLiteral("to"), kRoom},
                       {QStringLiteral("type"), QStringLiteral("groupchat")},
                       {QStringLiteral("prefix"), QStringLiteral("away ")},
                       {QStringLiteral("count"), kAway}}),
              QString());
    const int before = int(alice.received().size());
    signInAlice();
    const auto said = [&](const QString &text) {
        return std::any_of(alice.received().begin(), alice.received().end(),
                           [&](const ImMessagePtr &m) { return m->firstBody()->text == text; });
    };
    ASSERT_SOON(said(QStringLiteral("away %1").arg(kAway - 1)), kCatchUpMs);
    // One more line live: anything shown twice would have come before it.
    ASSERT_EQ(say(QStringLiteral("after")), QString());
    ASSERT_SOON(said(QStringLiteral("after")), kWaitMs);

    QStringList expected;
    for (int i = 0; i < kAway; ++i)
        expected.append(QStringLiteral("away %1").arg(i));
    expected.append(QStringLiteral("after"));
    QStringList got;
    for (int i = before; i < alice.received().size(); ++i)
        got.append(alice.received().at(i)->firstBody()->text);
    EXPECT_EQ(got, expected);
    const auto conversation = alice.kit().conversationForChatter(QStringLiteral("family1"), ImConversationType::GroupChat);
    // Lines taken live carry the phone's time, those from the archive the
    // server's: the ones she missed keep the room's order among themselves.
    QStringList inOrder;
    for (const auto &m : conversation->loadNumbersOfMessages(kAway + 10, std::numeric_limits<qint64>::max()))
        if (m->firstBody()->text.startsWith(QLatin1String("away ")))
            inOrder.append(m->firstBody()->text);
    expected.removeLast();
    EXPECT_EQ(inOrder, expected) << "the conversation keeps the room's order";
}

// In a lesson's chat room as in a family group, a nick is its speaker's own
// account: a parent cannot speak as the teacher (or anyone else), and the
// line reaches the teacher under its real sender.
TEST_F(StandardClientTest, NobodyTakesAnotherNameInALessonRoom)
{
    const QString lessonRoom = QStringLiteral("lesson1@conference.localhost");
    provision();
    signInAlice();
    std::optional<std::optional<Error>> joined;
    alice.kit().asyncJoinChatroom(QStringLiteral("lesson1"), [&](const std::optional<Error> &e) { joined = e; });
    ASSERT_SOON(joined.has_value(), kWaitMs);
    ASSERT_EQ(*joined, std::nullopt);

    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    const auto joinAs = [&](const QString &nick) {
        return bob.run({{QStringLiteral("cmd"), QStringLiteral("join")}, {QStringLiteral("room"), lessonRoom},
                        {QStringLiteral("nick"), nick}});
    };
    for (const auto *nick : {"alice", "u1", "Bob"}) {
        SCOPED_TRACE(nick);
        EXPECT_EQ(joinAs(QString::fromLatin1(nick)), QStringLiteral("not-acceptable"));
    }
    ASSERT_EQ(joinAs(QStringLiteral("bob")), QString());
    ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                       {QStringLiteral("to"), lessonRoom},
                       {QStringLiteral("type"), QStringLiteral("groupchat")},
                       {QStringLiteral("body"), QStringLiteral("老师好")}}),
              QString());
    ASSERT_SOON(!alice.received().isEmpty(), kWaitMs);
    EXPECT_EQ(alice.received().last()->messageType, ImMessageType::ChatRoom);
    EXPECT_EQ(alice.received().last()->groupSenderName, QStringLiteral("bob"));
    EXPECT_EQ(alice.received().last()->firstBody()->text, QStringLiteral("老师好"));
}

} // namespace
