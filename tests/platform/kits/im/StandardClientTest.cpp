// The messaging kit and the family groups against a standard XMPP client
// (Debian's slixmpp, not code of this project) on the test Prosody: what one
// side writes the other reads unchanged, and a member of a family group can
// neither reconfigure, regrant nor destroy it.
#include "support/ChatPeer.h"
#include "support/ProsodyProcess.h"
#include "support/FailingFiles.h"
#include "support/LogCapture.h"
#include "support/SqliteExec.h"
#include "support/StandardClient.h"
#include "support/Wait.h"

#include "platform/kits/im/ImKit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace platform;

namespace {

constexpr int kWaitMs = 15000;
const QString kRoom = QStringLiteral("family1@conference.localhost");

QJsonObject command(const QString &name, std::initializer_list<std::pair<QString, QString>> fields = {})
{
    QJsonObject object{{QStringLiteral("cmd"), name}, {QStringLiteral("room"), kRoom}};
    for (const auto &[key, value] : fields)
        object.insert(key, value);
    return object;
}

QString roomJid(const QString &group)
{
    return group + QStringLiteral("@conference.localhost");
}

// bob, in the room already, says "<prefix>0" ... "<prefix><count - 1>"; empty once the server took them all.
std::optional<QString> burst(StandardClient &bob, const QString &group, const QString &prefix, int count)
{
    return bob.run({{QStringLiteral("cmd"), QStringLiteral("burst")},
                    {QStringLiteral("to"), roomJid(group)},
                    {QStringLiteral("type"), QStringLiteral("groupchat")},
                    {QStringLiteral("prefix"), prefix},
                    {QStringLiteral("count"), count}});
}

std::optional<QString> say(StandardClient &bob, const QString &group, const QString &text)
{
    return bob.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                    {QStringLiteral("to"), roomJid(group)},
                    {QStringLiteral("type"), QStringLiteral("groupchat")},
                    {QStringLiteral("body"), text}});
}

std::optional<QString> joinAsBob(StandardClient &bob, const QString &group)
{
    return bob.run({{QStringLiteral("cmd"), QStringLiteral("join")},
                    {QStringLiteral("room"), roomJid(group)},
                    {QStringLiteral("nick"), QStringLiteral("bob")}});
}

// A line with the id its sender chose.
std::optional<QString> sayWithId(StandardClient &from, const QString &to, const char *type, const QString &text,
                                 const QString &id)
{
    return from.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                     {QStringLiteral("to"), to},
                     {QStringLiteral("type"), QString::fromLatin1(type)},
                     {QStringLiteral("body"), text},
                     {QStringLiteral("id"), id}});
}

// The same from another thread, while this one turns the event loop: the
// kit's writes of a turn, which hold the file, are committed meanwhile.
bool execElsewhere(const QString &path, const char *sql)
{
    std::atomic_int done = -1;
    std::thread other([&] { done = execIn(path, sql) ? 1 : 0; });
    const bool finished = QTest::qWaitFor([&] { return done >= 0; }, 20000);
    other.join();
    return finished && done == 1;
}

// Ends this process's connections to `port` at once, as the process's death
// would: what was written to them is all the other end gets.
int cutConnectionsTo(int port)
{
    int cut = 0;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return 0;
    while (const dirent *entry = readdir(fds)) {
        const int fd = atoi(entry->d_name);
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != port)
            continue;
        if (::shutdown(fd, SHUT_RDWR) == 0)
            ++cut;
    }
    closedir(fds);
    return cut;
}

QStringList numbered(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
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
    // bob is in the family groups, mallory (a teacher of another class) is not.
    void provision(const QJsonObject &extra = {}, const QStringList &groupIds = {QStringLiteral("family1")})
    {
        QJsonArray accounts;
        for (const auto &name : {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("mallory")})
            accounts.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("password"), name + QStringLiteral("-pw")}});
        QJsonArray groups;
        for (const auto &id : groupIds) {
            QJsonObject group{{QStringLiteral("id"), id},
                              {QStringLiteral("name"), QStringLiteral("李子涵")},
                              {QStringLiteral("members"), QJsonArray{QStringLiteral("alice"), QStringLiteral("bob")}}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                group.insert(it.key(), it.value());
            groups.append(group);
        }
        const QJsonObject lesson{{QStringLiteral("id"), QStringLiteral("lesson1")}, {QStringLiteral("name"), QStringLiteral("第一课")}};
        QString error;
        ASSERT_TRUE(server.provision(QJsonObject{{QStringLiteral("accounts"), accounts},
                                                 {QStringLiteral("groups"), groups},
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

    // The texts of a group's lines that reached alice from the `from`th on, in the order they came.
    QStringList heardIn(const QString &group, qsizetype from = 0) const
    {
        QStringList texts;
        for (qsizetype i = from; i < alice.received().size(); ++i)
            if (alice.received().at(i)->conversationChatter == group)
                texts.append(alice.received().at(i)->firstBody()->text);
        return texts;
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
// again with it five minutes fast and five minutes slow), each once and in
// order, and her conversation reads in the order all was said.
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
    // Lines taken live, hers among them, and those from the archive are all
    // placed by the server's time, whatever the phone's clock says: the
    // conversation reads in the order they were said.
    QStringList inOrder;
    for (const auto &m : conversation->loadNumbersOfMessages(kAway + 10, std::numeric_limits<qint64>::max()))
        inOrder.append(m->firstBody()->text);
    EXPECT_EQ(inOrder, QStringList({QStringLiteral("before"), QStringLiteral("好的")}) + expected)
        << "the conversation keeps the room's order";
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

// Every new family group is empty when the teacher is first in it, so her
// phone has no line of it to start from: all the parents say while she is
// away still reaches her, once and in order, however much it is (the suite
// runs this again with her clock five minutes fast).
TEST_F(StandardClientTest, EveryLineSaidWhileAwayFromAnEmptyGroupArrivesOnceInOrder)
{
    constexpr int kCatchUpMs = 60000;
    const struct {
        const char *group;
        int away;
    } cases[] = {{"family1", 200}, {"family2", 300}};
    QStringList groupIds;
    for (const auto &c : cases)
        groupIds.append(QString::fromLatin1(c.group));
    provision({}, groupIds);
    signInAlice(); // in both groups, both empty
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);

    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    for (const auto &c : cases) {
        ASSERT_EQ(joinAsBob(bob, QString::fromLatin1(c.group)), QString());
        ASSERT_EQ(burst(bob, QString::fromLatin1(c.group), QStringLiteral("away "), c.away), QString());
    }
    signInAlice();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group);
        const QString group = QString::fromLatin1(c.group);
        ASSERT_SOON(heardIn(group).contains(QStringLiteral("away %1").arg(c.away - 1)), kCatchUpMs);
        // One more line live: anything taken twice would have come before it.
        ASSERT_EQ(say(bob, group, QStringLiteral("after")), QString());
        ASSERT_SOON(heardIn(group).contains(QStringLiteral("after")), kWaitMs);
        EXPECT_EQ(heardIn(group), numbered(QStringLiteral("away "), c.away) << QStringLiteral("after"));
    }
}

// The archive forgot the line her phone last took from the group (kept past
// its time): all it still holds comes, not only its last few lines.
TEST_F(StandardClientTest, AMarkTheArchiveNoLongerKnowsCatchesUpOnAllItHolds)
{
    constexpr int kAway = 200;
    constexpr int kCatchUpMs = 60000;
    const QString group = QStringLiteral("family1");
    provision();
    signInAlice();
    {
        StandardClient bob(server, QStringLiteral("bob"));
        ASSERT_TRUE(bob.waitReady());
        ASSERT_EQ(joinAsBob(bob, group), QString());
        ASSERT_EQ(say(bob, group, QStringLiteral("before")), QString());
        ASSERT_SOON(heardIn(group) == QStringList{QStringLiteral("before")}, kWaitMs);
        ASSERT_EQ(alice.kit().logoff(false), std::nullopt);
    }
    server.stop();
    QDir archive(server.folder() + QStringLiteral("/data/conference%2elocalhost/muc_log"));
    ASSERT_TRUE(archive.exists()) << "the room's archive is not where the server keeps it";
    ASSERT_TRUE(archive.removeRecursively());
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    ASSERT_EQ(joinAsBob(bob, group), QString());
    ASSERT_EQ(burst(bob, group, QStringLiteral("away "), kAway), QString());
    const auto before = alice.received().size();
    signInAlice();
    ASSERT_SOON(heardIn(group, before).contains(QStringLiteral("away %1").arg(kAway - 1)), kCatchUpMs);
    ASSERT_EQ(say(bob, group, QStringLiteral("after")), QString());
    ASSERT_SOON(heardIn(group, before).contains(QStringLiteral("after")), kWaitMs);
    EXPECT_EQ(heardIn(group, before), numbered(QStringLiteral("away "), kAway) << QStringLiteral("after"));
}

// In XMPP an id is its sender's own: two members' lines with one id, a
// private line and a group line with one id, are all different lines, and a
// member cannot hide a parent's group line by sending the teacher a private
// line with its id. In a room the room's own id decides: a client whose ids
// restart says two lines with one id there, and both are kept.
TEST_F(StandardClientTest, LinesOfDifferentSendersWithOneIdAreAllKept)
{
    provision({{QStringLiteral("members"),
                QJsonArray{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("mallory")}}});
    signInAlice();
    StandardClient bob(server, QStringLiteral("bob"));
    StandardClient mallory(server, QStringLiteral("mallory"));
    ASSERT_TRUE(bob.waitReady());
    ASSERT_TRUE(mallory.waitReady());
    ASSERT_EQ(joinAsBob(bob, QStringLiteral("family1")), QString());
    ASSERT_EQ(mallory.run({{QStringLiteral("cmd"), QStringLiteral("join")},
                           {QStringLiteral("room"), kRoom},
                           {QStringLiteral("nick"), QStringLiteral("mallory")}}),
              QString());
    const QString alicesJid = QStringLiteral("alice@localhost");
    const QString same = QStringLiteral("same-id");
    // Each group line in before the next sender's: two clients' lines race
    // to the room, and the room's order is what the teacher sees.
    ASSERT_EQ(sayWithId(bob, kRoom, "groupchat", QStringLiteral("bob in the group"), same), QString());
    ASSERT_SOON(heardIn(QStringLiteral("family1")).contains(QStringLiteral("bob in the group")), kWaitMs);
    ASSERT_EQ(sayWithId(mallory, kRoom, "groupchat", QStringLiteral("mallory in the group"), same), QString());
    ASSERT_SOON(heardIn(QStringLiteral("family1")).contains(QStringLiteral("mallory in the group")), kWaitMs);
    ASSERT_EQ(sayWithId(bob, kRoom, "groupchat", QStringLiteral("bob again in the group"), same), QString());
    ASSERT_EQ(sayWithId(bob, alicesJid, "chat", QStringLiteral("bob alone"), same), QString());
    ASSERT_EQ(sayWithId(mallory, alicesJid, "chat", QStringLiteral("mallory alone"), same), QString());
    // Last, from each: once these are in, everything before them is.
    ASSERT_EQ(say(bob, QStringLiteral("family1"), QStringLiteral("bob after")), QString());
    ASSERT_EQ(sayWithId(mallory, alicesJid, "chat", QStringLiteral("mallory after"), QStringLiteral("after")), QString());
    ASSERT_SOON(heardIn(QStringLiteral("family1")).contains(QStringLiteral("bob after"))
                    && heardIn(QStringLiteral("mallory")).contains(QStringLiteral("mallory after")),
                kWaitMs);
    EXPECT_EQ(heardIn(QStringLiteral("family1")),
              (QStringList{QStringLiteral("bob in the group"), QStringLiteral("mallory in the group"),
                           QStringLiteral("bob again in the group"), QStringLiteral("bob after")}));
    EXPECT_EQ(heardIn(QStringLiteral("bob")), QStringList{QStringLiteral("bob alone")});
    EXPECT_EQ(heardIn(QStringLiteral("mallory")),
              (QStringList{QStringLiteral("mallory alone"), QStringLiteral("mallory after")}));
    // Each is a message of its own to the screens, and stays one.
    QSet<QString> ids;
    for (const auto &m : alice.received())
        ids.insert(m->messageId);
    EXPECT_EQ(ids.size(), alice.received().size());
    const auto group = alice.kit().conversationForChatter(QStringLiteral("family1"), ImConversationType::GroupChat);
    QStringList stored;
    for (const auto &m : group->loadNumbersOfMessages(10, std::numeric_limits<qint64>::max()))
        stored.append(m->firstBody()->text);
    EXPECT_EQ(stored, heardIn(QStringLiteral("family1")));
}

// Every way a line reaches the phone: live one-to-one and in a room, the
// teacher's own line coming back from the room, one-to-one from the
// server's offline storage at sign-in, and a room's archive caught up on.
// Each is shown once and kept once, a restart brings none again, and a line
// the server kept carries the server's time: the second it was said in, not
// when the phone took it.
TEST_F(StandardClientTest, EveryWayALineArrivesKeepsItOnceAtTheServersTime)
{
    constexpr int kCatchUpMs = 60000;
    provision();
    signInAlice();
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    ASSERT_EQ(joinAsBob(bob, QStringLiteral("family1")), QString());
    const QString alicesJid = QStringLiteral("alice@localhost");
    const auto sayAlone = [&](const QString &text) { return sayWithId(bob, alicesJid, "chat", text, text); };

    ASSERT_EQ(sayAlone(QStringLiteral("live alone")), QString());
    ASSERT_EQ(say(bob, QStringLiteral("family1"), QStringLiteral("live in the group")), QString());
    const auto own = alice.sendText(QStringLiteral("family1"), QStringLiteral("own in the group"), ImMessageType::GroupChat);
    ASSERT_EQ(own->deliveryState, ImDeliveryState::Delivered);
    ASSERT_SOON(heardIn(QStringLiteral("bob")).contains(QStringLiteral("live alone"))
                    && heardIn(QStringLiteral("family1")).contains(QStringLiteral("live in the group")),
                kWaitMs);
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);

    // Said while she is away, within these seconds by the machine's one clock.
    const qint64 firstSecond = QDateTime::currentSecsSinceEpoch();
    {
        // Taken by her other device: only her archive on the server has it for the phone.
        StandardClient elsewhere(server, QStringLiteral("alice"));
        ASSERT_TRUE(elsewhere.waitReady());
        ASSERT_EQ(sayAlone(QStringLiteral("elsewhere alone")), QString());
        ASSERT_SOON(std::any_of(elsewhere.messages().begin(), elsewhere.messages().end(),
                                [](const QJsonObject &m) {
                                    return m.value(QStringLiteral("body")).toString() == QLatin1String("elsewhere alone");
                                }),
                    kWaitMs);
    }
    ASSERT_EQ(sayAlone(QStringLiteral("offline alone")), QString());
    ASSERT_EQ(say(bob, QStringLiteral("family1"), QStringLiteral("away in the group")), QString());
    const qint64 lastSecond = QDateTime::currentSecsSinceEpoch();
    // Taken by the phone in a later second than any the server stamped them with.
    ASSERT_SOON(QDateTime::currentSecsSinceEpoch() > lastSecond + 1, kWaitMs);
    signInAlice();
    ASSERT_SOON(heardIn(QStringLiteral("bob")).contains(QStringLiteral("offline alone"))
                    && heardIn(QStringLiteral("bob")).contains(QStringLiteral("elsewhere alone"))
                    && heardIn(QStringLiteral("family1")).contains(QStringLiteral("away in the group")),
                kCatchUpMs);
    // Restarted: nothing comes twice.
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);
    signInAlice();
    ASSERT_EQ(sayAlone(QStringLiteral("last alone")), QString());
    ASSERT_EQ(say(bob, QStringLiteral("family1"), QStringLiteral("last in the group")), QString());
    ASSERT_SOON(heardIn(QStringLiteral("bob")).contains(QStringLiteral("last alone"))
                    && heardIn(QStringLiteral("family1")).contains(QStringLiteral("last in the group")),
                kCatchUpMs);

    struct Way
    {
        const char *name;
        QString chatter;
        QString text;
        bool keptByServer;
        bool shown;
    };
    const Way ways[] = {
        {"live one-to-one", QStringLiteral("bob"), QStringLiteral("live alone"), false, true},
        {"live in a room", QStringLiteral("family1"), QStringLiteral("live in the group"), false, true},
        {"own line back from the room", QStringLiteral("family1"), QStringLiteral("own in the group"), false, false},
        {"offline storage at sign-in", QStringLiteral("bob"), QStringLiteral("offline alone"), true, true},
        {"the room's archive", QStringLiteral("family1"), QStringLiteral("away in the group"), true, true},
        {"the account's archive", QStringLiteral("bob"), QStringLiteral("elsewhere alone"), true, true},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(heardIn(way.chatter).count(way.text), way.shown ? 1 : 0);
        const auto conversation = alice.kit().conversationForChatter(
            way.chatter, way.chatter == QLatin1String("bob") ? ImConversationType::Chat : ImConversationType::GroupChat);
        QList<ImMessagePtr> kept;
        for (const auto &m : conversation->loadNumbersOfMessages(20, std::numeric_limits<qint64>::max()))
            if (m->firstBody()->text == way.text)
                kept.append(m);
        ASSERT_EQ(kept.size(), 1);
        if (way.keptByServer) {
            EXPECT_GE(kept.first()->timestamp, firstSecond * 1000);
            EXPECT_LT(kept.first()->timestamp, (lastSecond + 1) * 1000) << "the phone's time, not the server's";
        }
    }
}

// A parent's one-to-one lines the phone let the server go of without keeping
// them (its store put back to an older copy, as a restore from a backup
// does) come back from the account's archive at the next start, page after
// page, each once and in order, and come no more after that.
TEST_F(StandardClientTest, OneToOneLinesThePhoneDidNotKeepComeBackFromTheArchive)
{
    constexpr int kLost = 120; // more than two of the archive's pages
    constexpr int kCatchUpMs = 60000;
    provision();
    signInAlice();
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    const QString alicesJid = QStringLiteral("alice@localhost");
    ASSERT_EQ(sayWithId(bob, alicesJid, "chat", QStringLiteral("kept"), QStringLiteral("kept")), QString());
    ASSERT_SOON(heardIn(QStringLiteral("bob")).contains(QStringLiteral("kept")), kWaitMs);
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);
    const QString path = alice.storePath();
    const QString older = path + QStringLiteral(".older");
    ASSERT_TRUE(QFile::copy(path, older));

    signInAlice();
    ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("burst")},
                       {QStringLiteral("to"), alicesJid},
                       {QStringLiteral("prefix"), QStringLiteral("lost ")},
                       {QStringLiteral("count"), kLost}}),
              QString());
    ASSERT_SOON(heardIn(QStringLiteral("bob")).contains(QStringLiteral("lost %1").arg(kLost - 1)), kCatchUpMs);
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);
    for (const auto &suffix : {QStringLiteral(""), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    ASSERT_TRUE(QFile::rename(older, path));

    const auto before = alice.received().size();
    signInAlice();
    ASSERT_SOON(heardIn(QStringLiteral("bob"), before).contains(QStringLiteral("lost %1").arg(kLost - 1)), kCatchUpMs);
    EXPECT_EQ(heardIn(QStringLiteral("bob"), before), numbered(QStringLiteral("lost "), kLost));
    const auto stored = [&] {
        QStringList texts;
        const auto conversation = alice.kit().conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
        for (const auto &m : conversation->loadNumbersOfMessages(4 * kLost, std::numeric_limits<qint64>::max()))
            texts.append(m->firstBody()->text);
        return texts;
    };
    EXPECT_EQ(stored(), QStringList{QStringLiteral("kept")} << numbered(QStringLiteral("lost "), kLost));

    // Started again: all of it is held, nothing comes twice.
    ASSERT_EQ(alice.kit().logoff(false), std::nullopt);
    const auto again = alice.received().size();
    signInAlice();
    ASSERT_EQ(sayWithId(bob, alicesJid, "chat", QStringLiteral("after"), QStringLiteral("after")), QString());
    ASSERT_SOON(heardIn(QStringLiteral("bob"), again).contains(QStringLiteral("after")), kWaitMs);
    EXPECT_EQ(heardIn(QStringLiteral("bob"), again), QStringList{QStringLiteral("after")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("kept")} << numbered(QStringLiteral("lost "), kLost)
                                                           << QStringLiteral("after"));
}

// While the phone's storage is full, a parent's one-to-one lines are neither
// shown nor let go of by the server, and the kit says it cannot keep
// messages. Once space returns, or at the next start after a quit, every line
// is kept once, in order, and shown.
TEST_F(StandardClientTest, LinesSaidWhileTheDiskIsFullAreKeptOnceSpaceReturnsOrAtTheNextStart)
{
    constexpr int kLines = 20;
    constexpr int kCatchUpMs = 60000;
    FailingFiles disk; // the store writes through it from its first opening
    provision();
    struct Full final : ImChatManagerDelegate
    {
        QList<bool> told;
        void didChangeMessageStoreFull(bool full) override { told.append(full); }
    } full;
    alice.kit().addDelegate(&full);
    signInAlice();
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "the app quits while the disk is full" : "space returns while the app runs");
        const QString prefix = quit ? QStringLiteral("quit ") : QStringLiteral("space ");
        const auto said = [&] { return heardIn(QStringLiteral("bob")).filter(prefix); };
        disk.failWrites(true);
        ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("burst")},
                           {QStringLiteral("to"), QStringLiteral("alice@localhost")},
                           {QStringLiteral("prefix"), prefix},
                           {QStringLiteral("count"), kLines}}),
                  QString());
        ASSERT_SOON(alice.kit().isMessageStoreFull(), kCatchUpMs);
        ASSERT_FALSE(full.told.isEmpty());
        EXPECT_TRUE(full.told.last());
        EXPECT_EQ(said(), QStringList()) << "shown while the phone could not keep it";
        if (quit)
            ASSERT_EQ(alice.kit().logoff(false), std::nullopt);
        disk.failWrites(false);
        if (quit)
            signInAlice();
        ASSERT_SOON(said().contains(prefix + QString::number(kLines - 1)), kCatchUpMs);
        EXPECT_FALSE(alice.kit().isMessageStoreFull());
        EXPECT_FALSE(full.told.last());
        EXPECT_EQ(said(), numbered(prefix, kLines));
        QStringList stored;
        const auto conversation = alice.kit().conversationForChatter(QStringLiteral("bob"), ImConversationType::Chat);
        for (const auto &m : conversation->loadNumbersOfMessages(4 * kLines, std::numeric_limits<qint64>::max()))
            stored.append(m->firstBody()->text);
        EXPECT_EQ(stored.filter(prefix), numbered(prefix, kLines));
    }
    alice.kit().removeDelegate(&full);
}

// The phone's store fails to keep some of the lines a catch-up brings (an
// insert refused; the disk refusing every commit for a while): none of them
// is lost. A line not kept, in the file, is told to nobody until it is, the room's mark
// waits for it, and after a restart every line is there, once and in order.
TEST_F(StandardClientTest, ALineTheStoreFailsToKeepDuringACatchUpIsNeverLost)
{
    constexpr int kAway = 60;
    constexpr int kCatchUpMs = 60000;
    provision({}, {QStringLiteral("family1"), QStringLiteral("family2")});
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    for (const bool diskFails : {false, true}) {
        SCOPED_TRACE(diskFails ? "the disk refuses every commit for a while" : "some inserts are refused");
        const QString group = diskFails ? QStringLiteral("family2") : QStringLiteral("family1");
        const ProsodyProcess &room = server;
        QString error;
        ChatPeer teacher; // a phone of its own
        ASSERT_TRUE(teacher.signIn({QStringLiteral("alice"), QStringLiteral("alice-pw")}, room.port(), &error))
            << error.toStdString();
        ASSERT_EQ(joinAsBob(bob, group), QString());
        ASSERT_EQ(say(bob, group, QStringLiteral("before")), QString());
        const auto heard = [&] {
            QStringList texts;
            for (const auto &m : teacher.received())
                if (m->conversationChatter == group)
                    texts.append(m->firstBody()->text);
            return texts;
        };
        ASSERT_SOON(heard() == QStringList{QStringLiteral("before")}, kWaitMs);
        ASSERT_EQ(teacher.kit().logoff(false), std::nullopt);
        ASSERT_EQ(burst(bob, group, QStringLiteral("away "), kAway), QString());

        LogCapture log;
        std::optional<FailingFiles> disk;
        if (diskFails) {
            disk.emplace();
            disk->failWrites(true);
        } else {
            // Lines "away 10" to "away 19" cannot be inserted.
            ASSERT_TRUE(execIn(teacher.storePath(),
                               "CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.bodies LIKE '%\"away 1_\"%' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        ASSERT_TRUE(teacher.signIn({QStringLiteral("alice"), QStringLiteral("alice-pw")}, room.port(), &error))
            << error.toStdString();
        if (diskFails) {
            // Shown only once in the file: a line shown now would be gone with the app killed.
            ASSERT_SOON(log.containing(QStringLiteral("commit")).size() >= 3, kCatchUpMs);
            EXPECT_EQ(heard(), QStringList{QStringLiteral("before")}) << "shown before it was kept";
            disk->failWrites(false);
        } else {
            // Refused, and offered again at least once.
            ASSERT_SOON(log.containing(QStringLiteral("could not be kept")).size() >= 2, kCatchUpMs);
            EXPECT_FALSE(heard().contains(QStringLiteral("away 10"))) << "told before it was kept";
            ASSERT_TRUE(execElsewhere(teacher.storePath(), "DROP TRIGGER refuse"));
        }
        ASSERT_SOON(heard().contains(QStringLiteral("away %1").arg(kAway - 1)), kCatchUpMs);
        ASSERT_EQ(say(bob, group, QStringLiteral("after")), QString());
        ASSERT_SOON(heard().contains(QStringLiteral("after")), kWaitMs);
        const QStringList expected = QStringList{QStringLiteral("before")} << numbered(QStringLiteral("away "), kAway)
                                                                           << QStringLiteral("after");
        EXPECT_EQ(heard(), expected);

        // Restarted: all of it is in the store, and the room brings nothing twice.
        ASSERT_EQ(teacher.kit().logoff(false), std::nullopt);
        disk.reset();
        ASSERT_TRUE(teacher.signIn({QStringLiteral("alice"), QStringLiteral("alice-pw")}, room.port(), &error))
            << error.toStdString();
        ASSERT_EQ(say(bob, group, QStringLiteral("back")), QString());
        ASSERT_SOON(heard().contains(QStringLiteral("back")), kWaitMs);
        EXPECT_EQ(heard(), expected + QStringList{QStringLiteral("back")});
        QStringList stored;
        const auto conversation = teacher.kit().conversationForChatter(group, ImConversationType::GroupChat);
        for (const auto &m : conversation->loadNumbersOfMessages(kAway + 10, std::numeric_limits<qint64>::max()))
            stored.append(m->firstBody()->text);
        EXPECT_EQ(stored, expected + QStringList{QStringLiteral("back")});
        ASSERT_EQ(teacher.kit().logoff(false), std::nullopt);
    }
}

// A parent says lines, one-to-one only or in the family group as well by
// turns, while the phone is killed again and again at random points: as it
// shows a line, its connection is cut and every write its store had not
// committed is lost. After a restart every line is in the store once, and
// none the phone showed before a kill is missing.
class KilledPhoneTest : public StandardClientTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(KilledPhoneTest, EveryLineSaidWhileThePhoneIsKilledAgainAndAgainIsKeptOnce)
{
    const bool inTheGroup = GetParam();
    const int kLines = inTheGroup ? 600 : 300;
    constexpr int kKills = 8;
    constexpr int kCatchUpMs = 60000;
    FailingFiles disk; // the store writes through it from its first opening
    provision();
    StandardClient bob(server, QStringLiteral("bob"));
    ASSERT_TRUE(bob.waitReady());
    if (inTheGroup) {
        ASSERT_EQ(joinAsBob(bob, QStringLiteral("family1")), QString());
    }

    // Kills the phone as it shows the line it counts down to: from then on
    // nothing more reaches its file or the server. A kill disarms it, so
    // that the sessions after the last kill run on a sound disk.
    struct Killer final : ImChatManagerDelegate
    {
        FailingFiles &disk;
        int port;
        QSet<QString> shown; // before a kill
        int countdown = 0;
        bool killed = false;
        int cut = 0;
        Killer(FailingFiles &d, int p) : disk(d), port(p) {}
        void kill()
        {
            killed = true;
            countdown = 0;
            disk.failWrites(true);
            cut += cutConnectionsTo(port);
        }
        void didReceiveMessage(const ImMessagePtr &message) override
        {
            if (killed)
                return;
            shown.insert(message->conversationChatter + QLatin1Char('/') + message->firstBody()->text);
            if (countdown > 0 && --countdown == 0)
                kill();
        }
    } killer(disk, server.port());
    ChatPeer teacher;
    teacher.kit().addDelegate(&killer);
    const ChatPeer::Account account{QStringLiteral("alice"), QStringLiteral("alice-pw")};
    QString error;
    ASSERT_TRUE(teacher.signIn(account, server.port(), &error)) << error.toStdString();

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const qsizetype answered = bob.results().size();
    QJsonObject burst{{QStringLiteral("cmd"), QStringLiteral("burst")},
                      {QStringLiteral("to"), QStringLiteral("alice@localhost")},
                      {QStringLiteral("prefix"), QStringLiteral("line ")},
                      {QStringLiteral("count"), kLines}};
    if (inTheGroup)
        burst.insert(QStringLiteral("room"), roomJid(QStringLiteral("family1")));
    bob.post(burst);
    for (int kill = 0; kill < kKills; ++kill) {
        killer.countdown = int(random.bounded(1, 40));
        ASSERT_SOON(killer.killed || bob.results().size() > answered, kCatchUpMs);
        if (!killer.killed)
            killer.kill();
        (void)teacher.kit().logoff(false);
        disk.failWrites(false);
        killer.killed = false;
        ASSERT_TRUE(teacher.signIn(account, server.port(), &error)) << error.toStdString();
    }
    ASSERT_SOON(bob.results().size() > answered, kCatchUpMs);
    EXPECT_GE(killer.cut, kKills - 1) << "the connection was not found to cut";
    ASSERT_EQ(bob.results().at(answered).value(QStringLiteral("ok")).toBool(), true);

    // Restarted once more, the disk sound: the server hands over what the
    // phone did not keep, the last lines said meanwhile after the rest.
    ASSERT_EQ(teacher.kit().logoff(false), std::nullopt);
    ASSERT_EQ(bob.run({{QStringLiteral("cmd"), QStringLiteral("send")},
                       {QStringLiteral("to"), QStringLiteral("alice@localhost")},
                       {QStringLiteral("body"), QStringLiteral("end")}}),
              QString());
    QStringList expected{QStringLiteral("bob/end")};
    if (inTheGroup) {
        ASSERT_EQ(say(bob, QStringLiteral("family1"), QStringLiteral("end")), QString());
        expected.append(QStringLiteral("family1/end"));
    }
    ASSERT_TRUE(teacher.signIn(account, server.port(), &error)) << error.toStdString();
    for (int i = 0; i < kLines; ++i)
        expected.append((inTheGroup && i % 2 ? QStringLiteral("family1/line %1") : QStringLiteral("bob/line %1")).arg(i));
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<QString, ImConversationType>> conversations{{QStringLiteral("bob"), ImConversationType::Chat}};
    if (inTheGroup)
        conversations.emplace_back(QStringLiteral("family1"), ImConversationType::GroupChat);
    const auto stored = [&] {
        QStringList lines;
        for (const auto &[chatter, type] : conversations) {
            const auto conversation = teacher.kit().conversationForChatter(chatter, type);
            for (const auto &m : conversation->loadNumbersOfMessages(2 * kLines, std::numeric_limits<qint64>::max()))
                lines.append(chatter + QLatin1Char('/') + m->firstBody()->text);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const bool caughtUp = QTest::qWaitFor(
        [&] {
            const QStringList lines = stored();
            return std::all_of(conversations.begin(), conversations.end(),
                               [&](const auto &c) { return lines.contains(c.first + QStringLiteral("/end")); });
        },
        kCatchUpMs);
    const QStringList kept = stored();
    EXPECT_TRUE(caughtUp);
    QStringList missing;
    for (const auto &line : std::as_const(expected))
        if (!kept.contains(line))
            missing.append(line);
    EXPECT_EQ(missing, QStringList());
    EXPECT_EQ(kept, expected);
    QStringList lost;
    for (const auto &line : std::as_const(killer.shown))
        if (!kept.contains(line))
            lost.append(line);
    EXPECT_EQ(lost, QStringList()) << "shown, then gone after a restart";
    ASSERT_EQ(teacher.kit().logoff(false), std::nullopt);
    teacher.kit().removeDelegate(&killer);
}

INSTANTIATE_TEST_SUITE_P(StandardClientTest, KilledPhoneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "OneToOneAndGroupLines" : "OneToOneLines");
                         });

} // namespace
