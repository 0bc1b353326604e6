// The family group's details against the emulator and a private Prosody:
// members with their role badges, the person card by name, blocking in the
// messaging kit and on the school server, and clearing the history.
#include "chat/ChatScreens.h"
#include "chat/LQChatGroupInfoUserCell.h"
#include "chat/LQChatGroupInfoViewController.h"
#include "chat/LQChatwelliCache.h"

#include "support/ChatServersTest.h"
#include "support/EmulatorProcess.h"
#include "support/ProsodyProcess.h"
#include "support/Wait.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Reachability.h"
#include "platform/kits/im/ImKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/LQNavigationController.h"
#include "ui/ScreenRegistry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTeacher = QStringLiteral("13800000001");

// Stands in for the chat screen: told when the history is cleared.
class HistoryListener : public QObject
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the details screen call this by name on a plain QObject, with no common
    // interface. The sender is recorded, so a test can check both how often and by whom it was
    // told.
    Q_INVOKABLE void removeAllMessageWithChatGroupInfoViewController(QObject *details) { told.append(details); }
    QList<QObject *> told;
};

// Fixture for the details of one family group. SetUp signs in to the school, uses the messaging
// account it hands out for the kit, and walks from the first class to its first pupil's groupId.
// open() then builds the screen through the registry with m_listener as its delegate, and the
// tests drive it by clicks and read toasts, switches and the shared cache.
class GroupDetailsTest : public ChatServersTest
{
protected:
    void SetUp() override
    {
        ChatServersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LQChatwelliCache::shareCache().resetCache();
        const QJsonObject login = post(QStringLiteral("user_login.action"),
                                       {{QStringLiteral("userName"), kTeacher},
                                        {QStringLiteral("password"), platform::md5Hex(QStringLiteral("123456"))},
                                        {QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID()}});
        ASSERT_EQ(login.value(QStringLiteral("status")).toInt(), 1);
        // The request names no user, so it depends on the login just made.
        const QJsonObject account = post(QStringLiteral("emchatUser_getEmchatUserAndPassword.action"), {});
        const auto failure = signInKit({account.value(QStringLiteral("chatUserName")).toString(),
                                        account.value(QStringLiteral("chatPassword")).toString()});
        // The message is built only when the assertion fails, so failure is dereferenced only when
        // it holds a value.
        ASSERT_FALSE(failure.has_value()) << qPrintable(failure->domain);

        // The first family group of the teacher's class.
        const QJsonObject classes = post(QStringLiteral("teacher_findClassByUserId.action"), {});
        const auto classId = classes.value(QStringLiteral("classes")).toArray().first().toObject()
                                 .value(QStringLiteral("classId")).toVariant().toLongLong();
        const QJsonObject students = post(QStringLiteral("student_findByClassId.action"),
                                          {{QStringLiteral("classId"), classId}, {QStringLiteral("start"), 0},
                                           {QStringLiteral("limit"), 100}});
        // A missing pupil or field ends as an empty string, which the next assertion turns into a
        // clear failure.
        m_groupId = students.value(QStringLiteral("students")).toArray().first().toObject()
                        .value(QStringLiteral("groupId")).toString();
        ASSERT_FALSE(m_groupId.isEmpty());

        registerChatScreens();
        // A plain controller takes the place of the person card, and its arguments are kept for
        // the checks. The closure refers to this fixture, so it is registered again for each test.
        ScreenRegistry::registerScreen(QStringLiteral("LQPersonalInfoViewController"), [this](const QVariantMap &args) {
            m_cardArguments = args;
            return new platform::ViewController;
        });
    }

    LQChatGroupInfoViewController *open(const QString &groupId)
    {
        auto *details = qobject_cast<LQChatGroupInfoViewController *>(ScreenRegistry::make(
            QStringLiteral("LQChatGroupInfoViewController"),
            {{QStringLiteral("groupId"), groupId}, {QStringLiteral("delegate"), QVariant::fromValue<QObject *>(&m_listener)}}));
        EXPECT_TRUE(details) << "the details are registered by their class name";
        if (!details)
            return nullptr;
        m_window = std::make_unique<platform::PhoneWindow>();
        // An empty root lies under the details, which makes them the second screen on the stack.
        m_nav = new LQNavigationController(new platform::ViewController);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        m_nav->pushViewController(details, false);
        // Completes the push, so that clicks in the test reach a settled screen.
        m_nav->finishTransition();
        return details;
    }

    QString lastToast() const
    {
        // Takes the newest visible HUD wherever it is shown; with none, the empty string matches
        // no expected text.
        const auto huds = platform::ProgressHUD::visibleHUDs();
        return huds.isEmpty() ? QString() : huds.last()->labelText();
    }

    LQNavigationController *m_nav = nullptr;
    HistoryListener m_listener;
    QString m_groupId;
    QVariantMap m_cardArguments;
};

TEST_F(GroupDetailsTest, MembersShowByRoleAndOpenTheirPersonCard)
{
    auto *details = open(m_groupId);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->titleMessage(), QStringLiteral("详细资料"));
    EXPECT_EQ(details->clvLeftMaring(), 16);
    EXPECT_EQ(details->minimumInteritemSpacing(), 34);
    // Both answers (table, then server) arrive; the grid shows the last, the
    // server's, which knows the class teacher and the school's director.
    const auto hasRoles = [details] {
        // Both roles are required, because the earlier answer may lack them and would end the wait
        // too soon.
        bool teacher = false, director = false;
        for (const auto &m : details->dataSoucrce()) {
            teacher = teacher || m.roleId == 2;
            director = director || m.roleId == 3;
        }
        return teacher && director;
    };
    // Comparing the counts makes sure the grid has caught up with the data before cells are looked
    // up by member index.
    ASSERT_SOON(hasRoles() && details->memberCells().size() == details->dataSoucrce().size(), kWaitMs);
    // A copy, so the indexes found below stay valid even if the screen's own list changes.
    const auto members = details->dataSoucrce();
    for (qsizetype i = 1; i < members.size(); ++i)
        EXPECT_LE(members[i - 1].roleId, members[i].roleId) << "parents first, then teachers, then heads";
    // Four members to a line, rounded up: five members give (5 + 3) / 4 = 2 lines and a header of
    // 2 * 100 + 20 = 220.
    const qsizetype lines = (members.size() + 3) / 4;
    EXPECT_EQ(details->tableHeaderView()->height(), lines * 100 + 20);
    ASSERT_EQ(details->memberCells().size(), members.size());

    // A teacher member carries the teacher badge and opens the card as a teacher.
    qsizetype teacher = -1;
    for (qsizetype i = 0; i < members.size(); ++i)
        if (members[i].roleId == 2)
            teacher = i;
    ASSERT_GE(teacher, 0);
    auto *cell = details->memberCells().at(teacher);
    EXPECT_EQ(cell->badgeName(), QStringLiteral("message_label_teacher_icon_2"));
    EXPECT_EQ(cell->nickLabel()->text(), members[teacher].nick);
    QTest::mouseClick(cell, Qt::LeftButton);
    m_nav->finishTransition();
    EXPECT_EQ(m_cardArguments.value(QStringLiteral("isTeacher")).toBool(), true);
    EXPECT_EQ(m_cardArguments.value(QStringLiteral("userId")).toLongLong(), members[teacher].userId.toLongLong());
    EXPECT_EQ(m_cardArguments.value(QStringLiteral("nick")).toString(), members[teacher].nick);
    // The empty root, the details and the card.
    EXPECT_EQ(m_nav->viewControllers().size(), 3);
}

TEST_F(GroupDetailsTest, ReceivingWithoutAlertsIsKeptOnTheServer)
{
    auto *details = open(m_groupId);
    ASSERT_TRUE(details);
    auto *toggle = details->switchBtn2();
    // The switch is only meaningful once the blocked groups have been fetched; before that, off
    // could simply mean not yet known.
    ASSERT_SOON(LQChatwelliCache::shareCache().isGetBlockGroup(), kWaitMs);
    EXPECT_FALSE(toggle->isOn());

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The toast is waited for first, as it reports the outcome, whereas the switch could already
    // have moved with the tap.
    ASSERT_SOON(lastToast() == QStringLiteral("设置成功"), kWaitMs);
    EXPECT_TRUE(toggle->isOn());
    // The set is looked up with the group id in lower case.
    EXPECT_TRUE(LQChatwelliCache::shareCache().blockGourpSet().contains(m_groupId.toLower()));

    // The network down: "设置失败" and the switch returns to where it was.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::NotReachable);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_SOON(lastToast() == QStringLiteral("设置失败"), kWaitMs);
    // The failed tap tried to switch off, so going back means on.
    EXPECT_TRUE(toggle->isOn());
    // Restored before the next tap, which needs the network; the status is also shared by the
    // whole process.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);

    QTest::mouseClick(toggle, Qt::LeftButton);
    // Both conditions are needed: the switch alone could show the tap before the server has
    // answered.
    ASSERT_SOON(!toggle->isOn() && lastToast() == QStringLiteral("设置成功"), kWaitMs);
    EXPECT_FALSE(LQChatwelliCache::shareCache().blockGourpSet().contains(m_groupId.toLower()));
}

TEST_F(GroupDetailsTest, BlockingMessagesInTheKitAndAFailedBlockGoesBack)
{
    // What the kit holds about the group when it answers.
    const auto kitSaysBlocked = [this] {
        // Empty means no answer yet, which keeps that apart from an answer of not blocked. An
        // error counts as not blocked.
        std::optional<bool> blocked;
        platform::ImKit::shared().asyncFetchGroupInfo(m_groupId, [&](const platform::ImGroup &group, const auto &error) {
            blocked = !error && group.isBlocked;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return blocked.has_value(); }, kWaitMs));
        return blocked.value_or(false);
    };
    auto *details = open(m_groupId);
    ASSERT_TRUE(details);
    auto *toggle = details->switchBtn();
    // Tapped at once, while the screen's own question about the group is on
    // its way: the answer to that older question must not undo the tap.
    ASSERT_FALSE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isOn());
    // Each evaluation sends the kit a new question, so the wait sees the block as soon as it has
    // taken effect.
    ASSERT_SOON(kitSaysBlocked(), kWaitMs);
    // The screen asked before the test did, on the same stream and with the
    // same requests: its answers are in.
    EXPECT_TRUE(toggle->isOn()) << "the switch shows what the kit holds";

    // Messaging gone: the block fails and the switch must not look done.
    (void)platform::ImKit::shared().logoff(false);
    // The switch is on, so this tap asks to unblock. It shows off at once, and returns to on when
    // the failure arrives.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isOn());
    ASSERT_SOON(lastToast() == QStringLiteral("设置失败"), kWaitMs);
    EXPECT_TRUE(toggle->isOn());
}

TEST_F(GroupDetailsTest, ClearingTheHistoryTellsTheChatScreen)
{
    auto *details = open(m_groupId);
    ASSERT_TRUE(details);
    QTest::mouseClick(details->clearRow(), Qt::LeftButton);
    // Checked without a wait: the delegate is told during the click, and exactly once.
    ASSERT_EQ(m_listener.told.size(), 1);
    EXPECT_EQ(m_listener.told[0], details);
    EXPECT_EQ(lastToast(), QStringLiteral("聊天记录已清空"));
}

} // namespace

#include "GroupDetailsTest.moc"
