// The chat screens against the emulator and a private Prosody, with a demo
// parent on a second client: messages arriving, badges, reading, replying,
// family groups, the connection banner and paging back through history.
#include "platform/ui/NavigationBar.h"
#include "support/ChatPeer.h"
#include "support/ChatServersTest.h"
#include "support/EmulatorProcess.h"
#include "support/ProsodyProcess.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "chat/ConversationCell.h"
#include "chat/ConversationsViewController.h"
#include "chat/Emoji.h"
#include "chat/LQPrivateMessageViewController.h"
#include "chat/TCImageMessageCell.h"
#include "chat/TCTextMessageCell.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/im/ImKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TabBarItem.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/LQNavigationController.h"
#include "ui/ShellHooks.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {


QString emoji(char32_t code)
{
    return QString::fromUcs4(&code, 1);
}

class ChatScreensTest : public ChatServersTest
{
protected:
    static void SetUpTestSuite()
    {
        initChatResources();
        ChatServersTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        ChatServersTest::SetUp();
        if (IsSkipped())
            return;
        platform::UserDefaults::standard().clear();
        s_otherDevice = false;
        ShellHooks::Delegate hooks;
        hooks.chatwellConnectionState = [] { return platform::ImKit::shared().isConnected() ? 0 : 1; };
        hooks.isLoginFromOtherDevice = [] { return s_otherDevice; };
        hooks.setIsLoginFromOtherDevice = [](bool value) { s_otherDevice = value; };
        hooks.reloginChatwelliServer = [] { ++s_relogins; };
        ShellHooks::installDelegate(hooks);
        teacherAccount = ChatPeer::accountOf(emulator(), kTeacherPhone);
        parentAccount = ChatPeer::accountOf(emulator(), kParentPhone);
        ASSERT_FALSE(teacherAccount.name.isEmpty());
        ASSERT_FALSE(parentAccount.name.isEmpty());
    }

    void TearDown() override
    {
        ChatServersTest::TearDown();
        ShellHooks::installDelegate({});
    }

    void signInTeacher(int port = 0)
    {
        const auto failure = signInKit(teacherAccount, port);
        ASSERT_FALSE(failure.has_value()) << qPrintable(failure->domain);
        bool done = false;
        platform::ImKit::shared().asyncFetchMyGroupsList(
            [&](const QList<platform::ImGroup> &, const std::optional<platform::Error> &) { done = true; });
        ASSERT_SOON(done, kWaitMs);
    }

    void signInParent()
    {
        QString error;
        ASSERT_TRUE(m_parent.signIn(parentAccount, prosody().port(), &error)) << qPrintable(error);
    }

    static QList<MessageModelPtr> messageRows(ChatViewController *chat)
    {
        QList<MessageModelPtr> list;
        for (const auto &row : chat->dataSource())
            if (row->message())
                list.append(row->message());
        return list;
    }

    static QString prosodyLog()
    {
        QFile log(prosody().folder() + QStringLiteral("/prosody.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(3000)) : QString();
    }

    static inline bool s_otherDevice = false;
    static inline int s_relogins = 0;

    ChatPeer::Account teacherAccount;
    ChatPeer::Account parentAccount;
    ChatPeer m_parent;
};

TEST_F(ChatScreensTest, ParentWritesTeacherReadsAndReplies)
{
    ASSERT_EQ(signInToSchool(kTeacherPhone).value(QStringLiteral("status")).toInt(), 1);
    signInTeacher();
    auto *tab = new LQPrivateMessageViewController;
    auto *nav = show(tab);
    auto *list = tab->chatListViewController();
    ASSERT_SOON(list->isVisible(), kWaitMs);
    EXPECT_TRUE(list->emptyView()->isVisible()) << "no conversations yet";

    signInParent();
    const QString greeting = QStringLiteral("王老师好") + emoji(0x1F60A);
    const auto sent = m_parent.sendText(teacherAccount.name, ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(greeting));
    EXPECT_EQ(sent->firstBody()->text, QStringLiteral("王老师好[):]")) << "emoji travel as codes";
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 200));
    m_parent.sendImage(teacherAccount.name, picture);

    ASSERT_SOON(list->dataSource().size() == 1 && list->dataSource().first()->unreadMessagesCount() == 2, kWaitMs);
    ASSERT_SOON(nav->tabBarItem()->badgeValue() == QStringLiteral("2"), kWaitMs);
    auto *cell = qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->badgeLabel()->text(), QStringLiteral("2"));
    EXPECT_EQ(cell->messageLabel()->text(), QStringLiteral("[图片]"));
    // Not a colleague: the school's name for the parent once its record comes.
    ASSERT_SOON(qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}))
                        ->nicknameLabel()
                        ->text()
                    == QStringLiteral("李建国"),
                kWaitMs);
    cell = qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}));

    // Opening the chat marks it read and shows the text with its emoji and the picture.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(100, 30));
    ASSERT_SOON(qobject_cast<ChatViewController *>(nav->topViewController()), kWaitMs);
    auto *chat = qobject_cast<ChatViewController *>(nav->topViewController());
    EXPECT_EQ(chat->titleMessage(), QStringLiteral("李建国")) << "the parent's name, as in the list";
    ASSERT_SOON(messageRows(chat).size() == 2, kWaitMs);
    EXPECT_EQ(messageRows(chat).at(0)->content, greeting);
    EXPECT_EQ(messageRows(chat).at(1)->type, 2);
    EXPECT_EQ(chat->dataSource().first()->cellType(), UUMessageCellFrameModel::kTimeCellType);
    EXPECT_EQ(chat->conversation()->unreadMessagesCount(), 0);
    ASSERT_SOON(nav->tabBarItem()->badgeValue().isEmpty(), kWaitMs);
    ASSERT_SOON(chat->chatTableView()->cellForRowAtIndexPath({0, 2}) != nullptr, kWaitMs);
    EXPECT_TRUE(qobject_cast<TCImageMessageCell *>(chat->chatTableView()->cellForRowAtIndexPath({0, 2})));

    // The teacher answers with the keyboard; the parent gets the codes and the visitor card once.
    auto *field = chat->inputBar()->inputTextView();
    field->setFocus();
    // Chinese and emoji come in as an input method commits them.
    field->insert(QStringLiteral("收到") + emoji(0x1F44D));
    QTest::keyClick(field, Qt::Key_Return);
    field->insert(QStringLiteral("明天见"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_SOON(m_parent.received().size() == 2, kWaitMs);
    EXPECT_EQ(m_parent.received().at(0)->firstBody()->text, QStringLiteral("收到[(D)]"));
    EXPECT_TRUE(m_parent.received().at(0)->ext.contains(QStringLiteral("weichat")));
    EXPECT_FALSE(m_parent.received().at(1)->ext.contains(QStringLiteral("weichat")));
    ASSERT_SOON(messageRows(chat).size() == 4, kWaitMs);
    EXPECT_TRUE(messageRows(chat).at(2)->isSender);

    // A tap on the picture's bubble in the list opens the photo viewer.
    chat->chatTableView()->scrollToRowAtIndexPath({0, 2}, platform::TableViewScrollPosition::Middle, false);
    auto *pictureCell = qobject_cast<TCImageMessageCell *>(chat->chatTableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(pictureCell);
    QTest::mouseClick(pictureCell, Qt::LeftButton, {},
                      pictureCell->contentView()->mapTo(pictureCell, pictureCell->messageView()->geometry().center()));
    ASSERT_SOON(nav->presentedViewController() != nullptr, kWaitMs);
}

TEST_F(ChatScreensTest, FamilyGroupRowsShowTheSenderTheServerVouchedFor)
{
    signInTeacher();
    signInParent();
    const QString group = ChatPeer::groupOfStudent(1);
    m_parent.sendText(group, QStringLiteral("孩子今天有点咳嗽"), platform::ImMessageType::GroupChat);
    ASSERT_SOON(platform::ImKit::shared().conversationForChatter(group, platform::ImConversationType::GroupChat)
                    ->latestMessage(),
                kWaitMs);

    auto *chat = new ChatViewController;
    chat->setChatType(2);
    chat->setChatter(group);
    show(chat);
    ASSERT_SOON(messageRows(chat).size() == 1, kWaitMs);
    const auto row = chat->dataSource().last();
    EXPECT_EQ(row->message()->username, parentAccount.name);
    EXPECT_EQ(row->message()->nickName, parentAccount.name);
    EXPECT_FALSE(row->nameFrame().isNull()) << "received group rows show the sender's name";
    auto *cell = qobject_cast<TCTextMessageCell *>(chat->chatTableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->userNameLabel()->text(), parentAccount.name);
}

TEST_F(ChatScreensTest, BannerOnADroppedConnectionAndASecondLogin)
{
    TcpProxy relay(prosody().port());
    ASSERT_TRUE(relay.start());
    signInTeacher(relay.port());
    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->isVisible() && chat->finishedLoads() >= 1, kWaitMs);
    EXPECT_FALSE(chat->noticeView()->isVisible());

    relay.cut();
    ASSERT_SOON(chat->noticeView()->isVisible(), kWaitMs);
    EXPECT_EQ(chat->noticeView()->messageLabel()->text(), TCChatNoticeView::kNetworkText);
    // Nothing goes out while the connection is down; the toast says so.
    auto *field = chat->inputBar()->inputTextView();
    const auto rowsBefore = chat->dataSource().size();
    field->setText(QStringLiteral("在吗"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(chat->hasSendExtInfo()) << "a refused send keeps the visitor card for later";
    QTest::qWait(200);
    EXPECT_EQ(chat->dataSource().size(), rowsBefore);
    QTest::mouseClick(chat->noticeView(), Qt::LeftButton);
    EXPECT_EQ(s_relogins, 1) << "a tap signs in again";
    relay.resume();
    ASSERT_SOON(!chat->noticeView()->isVisible(), 2 * kWaitMs);

    // The same account signing in elsewhere takes the session over.
    ChatPeer elsewhere;
    QString error;
    ASSERT_TRUE(elsewhere.signIn(teacherAccount, prosody().port(), &error)) << qPrintable(error);
    ASSERT_SOON(chat->noticeView()->isVisible()
                    && chat->noticeView()->messageLabel()->text() == TCChatNoticeView::kOtherDeviceText,
                kWaitMs);
    EXPECT_TRUE(s_otherDevice);
}

// After a plain sign-in the list shows no banner at all; once the connection
// drops, the banner sits above the rows and pushes them down.
TEST_F(ChatScreensTest, ConversationBannerOnlyWhenDroppedAndNeverOverTheRows)
{
    TcpProxy relay(prosody().port());
    ASSERT_TRUE(relay.start());
    signInTeacher(relay.port());
    signInParent();
    m_parent.sendText(teacherAccount.name, QStringLiteral("陈老师，明天几点接孩子？"));
    ASSERT_SOON(platform::ImKit::shared().conversationForChatter(parentAccount.name, platform::ImConversationType::Chat)
                    ->latestMessage(),
                kWaitMs);

    auto *tab = new LQPrivateMessageViewController;
    show(tab);
    auto *list = tab->chatListViewController();
    ASSERT_SOON(list->isVisible() && list->dataSource().size() == 1
                    && list->tableView()->cellForRowAtIndexPath({0, 0}) != nullptr,
                kWaitMs);
    auto *banner = list->noticeView();
    const auto firstRowTop = [list] {
        auto *cell = list->tableView()->cellForRowAtIndexPath({0, 0});
        return cell ? cell->geometry().top() : -1;
    };
    EXPECT_FALSE(banner->isVisible()) << "nobody signed in elsewhere and the connection is up";
    EXPECT_EQ(banner->height(), 0);
    EXPECT_EQ(firstRowTop(), 0);

    relay.cut();
    ASSERT_SOON(banner->isVisible() && list->isBannerShown(), kWaitMs);
    EXPECT_EQ(banner->messageLabel()->text(), TCChatNoticeView::kNetworkText);
    EXPECT_EQ(banner->height(), ConversationsViewController::kBannerHeight);
    ASSERT_SOON(firstRowTop() >= 0, kWaitMs);
    EXPECT_GE(firstRowTop(), banner->geometry().bottom() + 1) << "the banner pushes the first row down";

    // A resize of the window keeps both the banner and the row where they are.
    m_window->resize(m_window->width(), m_window->height() - 1);
    ASSERT_SOON(firstRowTop() >= 0, kWaitMs);
    EXPECT_GE(firstRowTop(), banner->geometry().bottom() + 1);

    relay.resume();
    ASSERT_SOON(!banner->isVisible(), 2 * kWaitMs);
    ASSERT_SOON(firstRowTop() == 0, kWaitMs);
}

TEST_F(ChatScreensTest, TheListStaysBetweenTheBarsWhenTheyChangeWithoutAResize)
{
    signInTeacher();
    auto *tab = new LQPrivateMessageViewController;
    auto *nav = show(tab);
    auto *list = tab->chatListViewController();
    ASSERT_SOON(list->isVisible() && tab->topLayoutGuide() > 0, kWaitMs);
    const auto tableTop = [list] { return list->tableView()->mapTo(list->window(), QPoint(0, 0)).y(); };
    const auto barBottom = [nav] { return nav->navigationBar()->mapTo(nav->window(), QPoint(0, nav->navigationBar()->height())).y(); };
    EXPECT_GE(tableTop(), barBottom()) << "the first row is not under the navigation bar";

    // The bar going away and coming back changes the guides, not the size.
    nav->setNavigationBarHidden(true, false);
    ASSERT_SOON(tab->topLayoutGuide() < barBottom(), kWaitMs);
    EXPECT_EQ(tableTop() - tab->mapTo(tab->window(), QPoint(0, 0)).y(), tab->topLayoutGuide());
    nav->setNavigationBarHidden(false, false);
    ASSERT_SOON(tab->topLayoutGuide() > 0, kWaitMs);
    EXPECT_GE(tableTop(), barBottom());
}

TEST_F(ChatScreensTest, TheDemoSendsAsAParentThroughTheAdminEndpoint)
{
    signInTeacher();
    auto *tab = new LQPrivateMessageViewController;
    auto *nav = show(tab);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/admin/chat/send").arg(emulator().port(QStringLiteral("admin"))));
    int status = 0;
    platform::HttpClient::shared().postForm(url,
                                            {{QStringLiteral("from"), kParentPhone},
                                             {QStringLiteral("to"), kTeacherPhone},
                                             {QStringLiteral("text"), QStringLiteral("老师，孩子明天请假一天[:(]")}},
                                            nullptr, [&](const platform::HttpResponse &r) { status = r.httpStatus; });
    ASSERT_SOON(status != 0, kWaitMs);
    EXPECT_EQ(status, 200);
    ASSERT_SOON(!tab->chatListViewController()->dataSource().isEmpty()
                    && !nav->tabBarItem()->badgeValue().isEmpty(),
                kWaitMs);
    const auto latest = tab->chatListViewController()->dataSource().first()->latestMessage();
    EXPECT_EQ(latest->from, parentAccount.name);
    EXPECT_EQ(latest->firstBody()->text, QStringLiteral("老师，孩子明天请假一天[:(]"));

    // An unknown sender is refused, and nothing is sent.
    status = 0;
    platform::HttpClient::shared().postForm(url,
                                            {{QStringLiteral("from"), QStringLiteral("10000000000")},
                                             {QStringLiteral("to"), kTeacherPhone},
                                             {QStringLiteral("text"), QStringLiteral("x")}},
                                            nullptr, [&](const platform::HttpResponse &r) { status = r.httpStatus; });
    ASSERT_SOON(status != 0, kWaitMs);
    EXPECT_EQ(status, 400);
}

TEST_F(ChatScreensTest, HistoryPagesBackThroughAHundredMessages)
{
    signInTeacher();
    platform::ImKit::shared().removeConversationByChatter(parentAccount.name, true); // earlier tests' messages
    signInParent();
    for (int i = 0; i < 100; ++i)
        m_parent.sendText(teacherAccount.name, QStringLiteral("第%1条").arg(i));
    const auto conversation =
        platform::ImKit::shared().conversationForChatter(parentAccount.name, platform::ImConversationType::Chat);
    const bool all = QTest::qWaitFor([&] { return conversation->loadNumbersOfMessages(200, std::numeric_limits<qint64>::max()).size() == 100; }, kWaitMs);
    ASSERT_TRUE(all) << conversation->loadNumbersOfMessages(200, std::numeric_limits<qint64>::max()).size();

    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->messages().size() == 20, kWaitMs);
    ASSERT_EQ(messageRows(chat).size(), 20) << chat->dataSource().size();
    EXPECT_EQ(messageRows(chat).last()->content, QStringLiteral("第99条"));
    for (int expected = 40; expected <= 100; expected += 20) {
        const int loads = chat->finishedLoads();
        chat->chatTableView()->refreshHeader()->beginRefreshing();
        ASSERT_SOON(chat->finishedLoads() > loads, kWaitMs);
        EXPECT_EQ(chat->messages().size(), expected);
    }
    EXPECT_EQ(messageRows(chat).first()->content, QStringLiteral("第0条"));
    const int loads = chat->finishedLoads();
    chat->loadMoreData();
    ASSERT_SOON(chat->finishedLoads() > loads, kWaitMs);
    EXPECT_EQ(chat->messages().size(), 100) << "nothing older: the same rows";
}

} // namespace
