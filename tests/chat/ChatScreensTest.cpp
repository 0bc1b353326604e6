// The chat screens against the emulator and a private Prosody, with a demo
// parent on a second client: messages arriving, badges, reading, replying,
// family groups, the connection banner and paging back through history.
#include "platform/ui/NavigationBar.h"
#include "support/ChatPeer.h"
#include "support/ChatServersTest.h"
#include "support/EmulatorProcess.h"
#include "support/FailingFiles.h"
#include "support/ProsodyProcess.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"

#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "chat/LQChatwelliCache.h"
#include "chat/OCChatwelli.h"
#include "chat/ConversationCell.h"
#include "chat/ConversationsViewController.h"
#include "chat/Emoji.h"
#include "chat/LQPrivateMessageViewController.h"
#include "chat/TCImageMessageCell.h"
#include "chat/TCTextMessageCell.h"
#include "chat/UUMessageCellFrameModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/im/ImKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TabBarItem.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/LQNavigationController.h"
#include "ui/ShellHooks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {


QString emoji(char32_t code)
{
    return QString::fromUcs4(&code, 1);
}

// Stamps the messages of `chatter` in the kit's store seven a second, as the
// server's whole-second stamps place a burst, from `firstMs` on and in their
// order. Written through a connection of its own on another thread while the
// event loop turns: the kit's writes of a turn hold the file meanwhile.
bool stampSevenASecond(const QString &account, const QString &chatter, qint64 firstMs)
{
    const QString path = QDir(platform::Sandbox::library()).filePath(QStringLiteral("imkit/%1/im.sqlite").arg(account));
    const QByteArray sql = "CREATE TEMP TABLE ranks AS SELECT rowid AS r, ROW_NUMBER() OVER (ORDER BY ts, rowid) - 1 AS n "
                           "FROM messages WHERE chatter = '" + chatter.toUtf8() + "';"
                           "UPDATE messages SET ts = " + QByteArray::number(firstMs)
        + " + (SELECT n FROM ranks WHERE r = messages.rowid) / 7 * 1000 WHERE rowid IN (SELECT r FROM ranks);";
    std::atomic_int done = -1;
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        const bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_busy_timeout(db, 10000) == SQLITE_OK
            && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_changes(db) > 0;
        sqlite3_close(db);
        done = ok ? 1 : 0;
    });
    const bool finished = QTest::qWaitFor([&] { return done >= 0; }, 20000);
    writer.join();
    return finished && done == 1;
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
        if (IsSkipped() || HasFatalFailure())
            return;
        platform::UserDefaults::standard().clear();
        // The names the app looked up and kept are the process's: each test
        // starts from none, as a phone signing in afresh does.
        ASSERT_TRUE(CDChatwelliUserModel::clearTable() || CDChatwelliUserModel::allRecordCount() == 0);
        OCChatwelliCache::defaultCache().clearCache();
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

// A parent's name kept from an earlier lookup names her row as it comes; the
// server is not asked again, so nothing would redraw it later.
TEST_F(ChatScreensTest, ANameKeptFromAnEarlierLookupNamesTheRowAtOnce)
{
    ASSERT_EQ(signInToSchool(kTeacherPhone).value(QStringLiteral("status")).toInt(), 1);
    CDChatwelliUserModel record;
    record.foreignUserId = OCChatwelli::foreignUserId();
    record.chatwelliUserId = parentAccount.name;
    record.userName = kParentPhone;
    record.nick = QStringLiteral("李爸爸"); // not the school's name: only the kept record says it
    ASSERT_TRUE(record.saveToDB());
    OCChatwelliCache::defaultCache().clearCache();
    signInTeacher();
    auto *tab = new LQPrivateMessageViewController;
    show(tab);
    auto *list = tab->chatListViewController();
    ASSERT_SOON(list->isVisible(), kWaitMs);

    // Her first line makes the row while the list is up.
    signInParent();
    m_parent.sendText(teacherAccount.name, QStringLiteral("陈老师好"));
    ASSERT_SOON(list->dataSource().size() == 1, kWaitMs);
    const auto firstName = [list] {
        auto *cell = qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}));
        return cell ? cell->nicknameLabel()->text() : QString();
    };
    ASSERT_SOON(firstName() == QStringLiteral("李爸爸"), kWaitMs) << qPrintable(firstName());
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

// The phone's storage full: the chat screen says the phone cannot keep
// messages, and a parent's line waits on the server rather than showing. A tap
// signs nobody in again. Once space returns the banner goes and the line shows.
TEST_F(ChatScreensTest, BannerWhileThePhoneCannotKeepMessages)
{
    FailingFiles disk; // the store writes through it from its first opening
    signInTeacher();
    signInParent();
    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->isVisible() && chat->finishedLoads() >= 1, kWaitMs);
    EXPECT_FALSE(chat->noticeView()->isVisible());
    const auto shows = [&](const QString &text) {
        const auto rows = messageRows(chat);
        return std::any_of(rows.begin(), rows.end(), [&](const MessageModelPtr &row) { return row->content == text; });
    };

    disk.failWrites(true);
    const QString line = QStringLiteral("明天春游，请带水壶");
    ASSERT_EQ(m_parent.sendText(teacherAccount.name, line)->deliveryState, platform::ImDeliveryState::Delivered);
    ASSERT_SOON(chat->noticeView()->isVisible()
                    && chat->noticeView()->messageLabel()->text() == TCChatNoticeView::kStorageFullText,
                kWaitMs);
    EXPECT_FALSE(shows(line)) << "shown while the phone could not keep it";
    const int relogins = s_relogins;
    QTest::mouseClick(chat->noticeView(), Qt::LeftButton);
    EXPECT_EQ(s_relogins, relogins) << "signing in again frees no space";

    disk.failWrites(false);
    ASSERT_SOON(!chat->noticeView()->isVisible() && shows(line), kWaitMs);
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
    const auto listed = [list] {
        QStringList chatters;
        for (const auto &row : list->dataSource())
            chatters.append(row->chatter());
        return chatters.join(u',');
    };
    ASSERT_SOON(list->isVisible() && list->dataSource().size() == 1
                    && list->tableView()->cellForRowAtIndexPath({0, 0}) != nullptr,
                kWaitMs)
        << qPrintable(listed());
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

// The 消息/联系人 switch: the chosen segment's white fills its half of the
// rounded outline and never shows past the outline's corners.
TEST_F(ChatScreensTest, TheSwitchsChosenSegmentStaysInsideItsRoundedOutline)
{
    signInTeacher();
    auto *tab = new LQPrivateMessageViewController;
    show(tab);
    auto *segmented = tab->segmentButton(0)->parentWidget();
    ASSERT_SOON(segmented->isVisible() && tab->chatListViewController()->isVisible(), kWaitMs);
    const QSize size = segmented->size();
    constexpr qreal kRadius = 10;
    const auto picture = [&] {
        QWidget *window = segmented->window();
        return window->grab(QRect(segmented->mapTo(window, QPoint(0, 0)), size)).toImage();
    };
    const auto white = [](QRgb p) { return qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225; };
    // How far a pixel's centre lies outside the outline's rounded corners.
    const auto outside = [&](int x, int y) {
        const qreal cx = x + 0.5, cy = y + 0.5;
        const qreal ax = cx < kRadius ? kRadius - cx : cx > size.width() - kRadius ? cx - (size.width() - kRadius) : 0;
        const qreal ay = cy < kRadius ? kRadius - cy : cy > size.height() - kRadius ? cy - (size.height() - kRadius) : 0;
        return ax > 0 && ay > 0 ? std::hypot(ax, ay) - kRadius : 0.0;
    };
    for (int chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        QTest::mouseClick(tab->segmentButton(chosen), Qt::LeftButton);
        ASSERT_TRUE(tab->segmentButton(chosen)->isChecked());
        const QImage shown = picture();
        int past = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (outside(x, y) > 1 && white(shown.pixel(x, y)))
                    ++past;
        EXPECT_EQ(past, 0) << "white pixels past the outline's corners";
        // Its white reaches down to the outline, beside the rounding, on its side only.
        const int inner = 4, middle = size.height() / 2;
        EXPECT_EQ(white(shown.pixel(chosen == 0 ? inner : size.width() - 1 - inner, middle)), true);
        EXPECT_EQ(white(shown.pixel(chosen == 0 ? size.width() - 1 - inner : inner, middle)), false);
        EXPECT_TRUE(white(shown.pixel(size.width() / 4 + chosen * size.width() / 2, 2)));
    }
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
    // Earlier tests' conversations may be listed already: the demo's message is waited for itself.
    const auto latest = [tab] {
        const auto &rows = tab->chatListViewController()->dataSource();
        return rows.isEmpty() ? platform::ImMessagePtr() : rows.first()->latestMessage();
    };
    ASSERT_SOON(latest() && latest()->firstBody()->text == QStringLiteral("老师，孩子明天请假一天[:(]")
                    && !nav->tabBarItem()->badgeValue().isEmpty(),
                kWaitMs);
    EXPECT_EQ(latest()->from, parentAccount.name);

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

// The demo's line into a family group is said by the parent as a member of
// it, so the teacher's kit takes it under the parent's account; a parent of
// another pupil is refused, never told "ok" for a line nobody would see.
TEST_F(ChatScreensTest, TheDemoSaysAFamilyGroupLineAsTheParentOrRefusesIt)
{
    signInTeacher();
    const QString group = ChatPeer::groupOfStudent(1);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/admin/chat/send").arg(emulator().port(QStringLiteral("admin"))));
    const auto demoSend = [&](const QString &fromPhone, const QString &text) {
        int status = 0;
        platform::HttpClient::shared().postForm(
            url, {{QStringLiteral("from"), fromPhone}, {QStringLiteral("to"), group}, {QStringLiteral("text"), text}},
            nullptr, [&](const platform::HttpResponse &r) { status = r.httpStatus; });
        return QTest::qWaitFor([&] { return status != 0; }, kWaitMs) ? status : 0;
    };
    const auto conversation =
        platform::ImKit::shared().conversationForChatter(group, platform::ImConversationType::GroupChat);
    const auto latestText = [&] {
        const auto latest = conversation->latestMessage();
        return latest && latest->firstBody() ? latest->firstBody()->text : QString();
    };

    ASSERT_EQ(demoSend(kParentPhone, QStringLiteral("老师好，子涵今天有点咳嗽")), 200);
    ASSERT_SOON(latestText() == QStringLiteral("老师好，子涵今天有点咳嗽"), kWaitMs) << qPrintable(prosodyLog());
    EXPECT_EQ(conversation->latestMessage()->groupSenderName, parentAccount.name);
    EXPECT_EQ(conversation->latestMessage()->messageType, platform::ImMessageType::GroupChat);

    const QString otherParentPhone = QStringLiteral("13900000002"); // 赵敏, mother of 王梓萱
    EXPECT_EQ(demoSend(otherParentPhone, QStringLiteral("不该出现")), 400);
}

// Eight demo senders at once, as a demo script with several parents: every
// line answered "ok" is said exactly once, and none is refused.
TEST_F(ChatScreensTest, TheDemoSaysEveryLineOnceWhileEightSendAtOnce)
{
    ChatPeer teacher;
    QString error;
    ASSERT_TRUE(teacher.signIn(teacherAccount, prosody().port(), &error)) << qPrintable(error);
    const int port = emulator().port(QStringLiteral("admin"));
    const auto lineOf = [](int sender, int line) { return QStringLiteral("第%1位家长的第%2句").arg(sender).arg(line); };
    constexpr int kSenders = 8;
    constexpr int kLinesEach = 25;
    std::vector<std::vector<std::string>> refusals(kSenders);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            httplib::Client admin("127.0.0.1", port);
            for (int i = 0; i < kLinesEach; ++i) {
                const auto answer = admin.Post("/admin/chat/send",
                                               httplib::Params{{"from", kParentPhone.toStdString()},
                                                               {"to", kTeacherPhone.toStdString()},
                                                               {"text", lineOf(s, i).toStdString()}});
                if (!answer || answer->status != 200)
                    refusals[s].push_back(answer ? answer->body : httplib::to_string(answer.error()));
            }
        });
    }
    for (auto &sender : senders)
        sender.join();
    for (int s = 0; s < kSenders; ++s)
        EXPECT_TRUE(refusals[s].empty()) << s << ": " << refusals[s].size() << " refused, first " << refusals[s].front();

    // Lines are said in the order they were handed over: once a last one
    // is in, every earlier one is in too, as often as it will ever be.
    const auto count = [&teacher](const QString &text) {
        return std::count_if(teacher.received().begin(), teacher.received().end(), [&](const auto &message) {
            return message->firstBody() && message->firstBody()->text == text;
        });
    };
    httplib::Client admin("127.0.0.1", port);
    const auto last = admin.Post("/admin/chat/send", httplib::Params{{"from", kParentPhone.toStdString()},
                                                                     {"to", kTeacherPhone.toStdString()},
                                                                     {"text", "最后一句"}});
    ASSERT_TRUE(last && last->status == 200);
    EXPECT_SOON(count(QStringLiteral("最后一句")) == 1, kWaitMs) << qPrintable(prosodyLog());
    QStringList unsaid;
    QStringList doubled;
    for (int s = 0; s < kSenders; ++s) {
        for (int i = 0; i < kLinesEach; ++i) {
            const auto times = count(lineOf(s, i));
            if (times == 0)
                unsaid.append(lineOf(s, i));
            else if (times > 1)
                doubled.append(lineOf(s, i));
        }
    }
    EXPECT_TRUE(unsaid.isEmpty()) << unsaid.size() << " never said, e.g. " << qPrintable(unsaid.value(0));
    EXPECT_TRUE(doubled.isEmpty()) << doubled.size() << " said twice or more, e.g. " << qPrintable(doubled.value(0));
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
    // Seven a second, as the server stamps a burst: every page of 20 ends
    // inside a second, whose earlier lines the next page must bring.
    ASSERT_TRUE(stampSevenASecond(teacherAccount.name, parentAccount.name,
                                  QDateTime::currentMSecsSinceEpoch() / 1000 * 1000 - 3600 * 1000));

    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->messages().size() == 20, kWaitMs);
    ASSERT_EQ(messageRows(chat).size(), 20) << chat->dataSource().size();
    EXPECT_EQ(messageRows(chat).last()->content, QStringLiteral("第99条"));
    const auto shownRows = [chat] {
        QList<const UUMessageCellFrameModel *> rows;
        for (const auto &row : chat->dataSource())
            if (row->message())
                rows.append(row.get());
        return rows;
    };
    for (int expected = 40; expected <= 100; expected += 20) {
        SCOPED_TRACE(expected);
        const auto before = shownRows();
        const int loads = chat->finishedLoads();
        chat->chatTableView()->refreshHeader()->beginRefreshing();
        ASSERT_SOON(chat->finishedLoads() > loads, kWaitMs);
        EXPECT_EQ(chat->messages().size(), expected);
        // Only the older page was read and built: the rows shown stay as they were, below it.
        const auto after = shownRows();
        EXPECT_EQ(after.mid(after.size() - before.size()), before);
    }
    QStringList contents;
    QStringList expected;
    for (int i = 0; i < 100; ++i) {
        contents.append(messageRows(chat).at(i)->content);
        expected.append(QStringLiteral("第%1条").arg(i));
    }
    EXPECT_EQ(contents, expected) << "pages meet without a gap or a repeat, inside one second's stamp too";
    const int loads = chat->finishedLoads();
    chat->loadMoreData();
    ASSERT_SOON(chat->finishedLoads() > loads, kWaitMs);
    EXPECT_EQ(chat->messages().size(), 100) << "nothing older: the same rows";
}

// Counts the turns of the event loop in which the kit handed over messages.
struct TurnCounter final : platform::ImChatManagerDelegate
{
    int messages = 0;
    int turns = 0;
    bool inTurn = false;
    QObject context;

    void didReceiveMessage(const platform::ImMessagePtr &) override
    {
        ++messages;
        if (std::exchange(inTurn, true))
            return;
        ++turns;
        QMetaObject::invokeMethod(&context, [this] { inTurn = false; }, Qt::QueuedConnection);
    }
};

// A parent's burst recounts the list and the tab's badge once for each turn
// of the event loop that brought messages, not once a message: a recount each
// froze the screen for a second under 2,000 messages.
TEST_F(ChatScreensTest, ABurstUpdatesTheListAndTheBadgeOncePerTurn)
{
    constexpr int kBurst = 300;
    signInTeacher();
    signInParent();
    auto *tab = new LQPrivateMessageViewController;
    auto *nav = show(tab);
    ASSERT_SOON(tab->chatListViewController()->isVisible(), kWaitMs);
    auto &kit = platform::ImKit::shared();
    const int unreadBefore = kit.unreadMessagesCount();
    TurnCounter counter;
    kit.addDelegate(&counter);
    int badgeChanges = 0;
    QString badge = nav->tabBarItem()->badgeValue();
    QObject::connect(nav->tabBarItem(), &platform::TabBarItem::changed, nav, [&] {
        if (nav->tabBarItem()->badgeValue() != badge)
            ++badgeChanges, badge = nav->tabBarItem()->badgeValue();
    });
    for (int i = 0; i < kBurst; ++i)
        m_parent.kit().asyncSendMessage(std::make_shared<platform::ImMessage>(
            teacherAccount.name, platform::ImMessageBody::textBody(QStringLiteral("第%1条").arg(i))));
    ASSERT_SOON(counter.messages == kBurst, 4 * kWaitMs);
    ASSERT_SOON(badge == QString::number(unreadBefore + kBurst), kWaitMs);
    kit.removeDelegate(&counter);
    const auto &rows = tab->chatListViewController()->dataSource();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first()->latestMessage()->firstBody()->text, QStringLiteral("第%1条").arg(kBurst - 1));
    // One more for the conversation the burst may have opened.
    EXPECT_LE(badgeChanges, counter.turns + 1) << counter.turns << " turns brought the burst";
}

// Counts the times a widget was hidden: the table hides every row it lays
// out again, and only those.
struct HideCounter final : QObject
{
    int hides = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

// The list updates only the rows whose conversations changed in a turn: each
// row stays its own conversation, in the kit's order (newest first), with its
// own newest line and unread count, when a second sender appears in the
// middle of a burst, when a row moves to the top, when one is read; and a
// burst from one sender leaves the others' rows as they are, where a reload
// each turn laid every row out again.
TEST_F(ChatScreensTest, TheListUpdatesOnlyTheRowsABurstChanged)
{
    signInTeacher();
    auto &kit = platform::ImKit::shared();
    const auto colleagueAccount = ChatPeer::accountOf(emulator(), QStringLiteral("13800000002"));
    ASSERT_FALSE(colleagueAccount.name.isEmpty());
    kit.removeConversationsByChatters({parentAccount.name, colleagueAccount.name}, true); // earlier tests'
    signInParent();
    ChatPeer colleague;
    QString error;
    ASSERT_TRUE(colleague.signIn(colleagueAccount, prosody().port(), &error)) << qPrintable(error);
    auto *tab = new LQPrivateMessageViewController;
    show(tab);
    auto *list = tab->chatListViewController();
    ASSERT_SOON(list->isVisible(), kWaitMs);

    // What a reload from the kit would show, row by row: who, newest line, unread.
    const auto expected = [&] {
        QList<std::tuple<qint64, QString, QString, int>> rows;
        for (const auto &conversation : kit.conversations()) {
            const auto latest = conversation->latestMessage();
            if (conversation->chatter() != ConversationsViewController::kExpertAccount)
                rows.append({latest ? -latest->timestamp : 0, conversation->chatter(),
                             latest ? latest->firstBody()->text : QString(), conversation->unreadMessagesCount()});
        }
        std::sort(rows.begin(), rows.end());
        QStringList lines;
        for (const auto &[time, chatter, text, unread] : rows)
            lines.append(QStringLiteral("%1 %2 %3").arg(chatter, text).arg(unread));
        return lines;
    };
    const auto shown = [&] {
        QStringList lines;
        for (int row = 0; row < list->dataSource().size(); ++row) {
            auto *cell = qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, row}));
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(list->dataSource().at(row)->chatter(), cell ? cell->messageLabel()->text() : QString())
                             .arg(cell ? cell->badgeValue() : -1));
        }
        return lines;
    };
    const auto sendAll = [](ChatPeer &from, const QString &to, const QString &prefix, int count) {
        for (int i = 0; i < count; ++i)
            from.kit().asyncSendMessage(std::make_shared<platform::ImMessage>(
                to, platform::ImMessageBody::textBody(QStringLiteral("%1%2").arg(prefix).arg(i))));
    };
    TurnCounter counter;
    kit.addDelegate(&counter);
    const auto waitFor = [&](int messages) {
        ASSERT_SOON(counter.messages == messages, 4 * kWaitMs);
        ASSERT_SOON(shown() == expected(), kWaitMs) << qPrintable(shown().join(u'|')) << " shown, a reload shows "
                                                    << qPrintable(expected().join(u'|'));
    };

    // A second sender appears in the middle of a burst.
    sendAll(m_parent, teacherAccount.name, QStringLiteral("家长"), 40);
    sendAll(colleague, teacherAccount.name, QStringLiteral("同事"), 1);
    sendAll(m_parent, teacherAccount.name, QStringLiteral("家长后"), 40);
    waitFor(81);
    ASSERT_GE(list->dataSource().size(), 2);
    // The one of the two below the other moves to the top.
    const bool parentOnTop = list->dataSource().first()->chatter() == parentAccount.name;
    sendAll(parentOnTop ? colleague : m_parent, teacherAccount.name, QStringLiteral("到顶"), 1);
    waitFor(82);
    EXPECT_EQ(list->dataSource().first()->chatter(), parentOnTop ? colleagueAccount.name : parentAccount.name);
    // The top one is read.
    kit.conversationForChatter(list->dataSource().first()->chatter(), platform::ImConversationType::Chat)
        ->markAllMessagesAsRead(true);
    ASSERT_SOON(shown() == expected(), kWaitMs) << qPrintable(shown().join(u'|'));
    EXPECT_EQ(qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}))->badgeValue(), 0);

    // A burst from the sender on top leaves the row below it alone: at most
    // the answers to the two name lookups lay it out again meanwhile.
    auto *other = list->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(other);
    HideCounter hides;
    other->installEventFilter(&hides);
    const int turnsBefore = counter.turns;
    const bool parentNowOnTop = list->dataSource().first()->chatter() == parentAccount.name;
    sendAll(parentNowOnTop ? m_parent : colleague, teacherAccount.name, QStringLiteral("连发"), 300);
    waitFor(382);
    kit.removeDelegate(&counter);
    EXPECT_GT(counter.turns - turnsBefore, 4) << "the burst came in a few turns";
    EXPECT_LE(hides.hides, 2) << counter.turns - turnsBefore << " turns brought the burst";
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 1}), other);
}

// A burst the kit hands over in one go becomes rows in one go: one layout
// for all of it, in order, nothing lost. A layout each froze the screen for
// seconds under 2,000 messages.
TEST_F(ChatScreensTest, ABurstIntoAnOpenChatIsLaidOutOnceInOrder)
{
    constexpr int kBurst = 2000;
    signInTeacher();
    platform::ImKit::shared().removeConversationByChatter(parentAccount.name, true); // earlier tests' messages
    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->finishedLoads() > 0, kWaitMs);
    // Layouts that brought new rows: the app turning active again on a busy
    // machine may reload the same rows once more, which adds none.
    int growingLayouts = 0;
    qsizetype shownRows = messageRows(chat).size();
    QObject::connect(chat, &ChatViewController::rowsChanged, chat, [&] {
        const auto rows = messageRows(chat).size();
        growingLayouts += rows > shownRows ? 1 : 0;
        shownRows = rows;
    });
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    auto *asDelegate = static_cast<platform::ImChatManagerDelegate *>(chat);
    for (int i = 0; i < kBurst; ++i) {
        auto message = std::make_shared<platform::ImMessage>(
            teacherAccount.name, platform::ImMessageBody::textBody(QStringLiteral("第%1条").arg(i)),
            platform::ImMessageType::Chat);
        message->messageId = QStringLiteral("burst-%1").arg(i);
        message->from = parentAccount.name;
        message->conversationChatter = parentAccount.name;
        message->timestamp = start + i;
        asDelegate->didReceiveMessage(message);
    }
    ASSERT_SOON(messageRows(chat).size() == kBurst, kWaitMs);
    EXPECT_EQ(growingLayouts, 1);
    const auto rows = messageRows(chat);
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(rows.at(i)->content, QStringLiteral("第%1条").arg(i)) << "row " << i;
}

// A peer that subscribes and unsubscribes over and over costs one user-info
// lookup and one reload of the lists, not one each.
TEST_F(ChatScreensTest, ARequestStormFromOneNameIsOneLookup)
{
    signInTeacher();
    auto *tab = new LQPrivateMessageViewController;
    show(tab);
    int lookups = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, LQPrivateMessageViewController::kFriendInfoNotification,
        [&](const platform::Notification &) { ++lookups; });
    auto *asDelegate = static_cast<platform::ImChatManagerDelegate *>(tab);
    for (int i = 0; i < 300; ++i)
        asDelegate->didReceiveBuddyRequest(parentAccount.name, {});
    ASSERT_SOON(lookups >= 1, 2 * kWaitMs);
    // A request of another name after the storm: its lookup comes after any the storm still had.
    asDelegate->didReceiveBuddyRequest(teacherAccount.name, {});
    ASSERT_SOON(lookups >= 2, 2 * kWaitMs);
    EXPECT_EQ(lookups, 2);
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

// A parent unlinked from the teacher's pupils leaves her buddy list once the
// school server hands its records over again (here at its restart), and her
// signed-in kit hears of it at once.
TEST_F(ChatScreensTest, AParentUnlinkedFromThePupilsLeavesTheTeachersBuddyList)
{
    signInTeacher();
    const auto buddies = [] {
        QStringList names;
        for (const auto &b : platform::ImKit::shared().buddyList())
            names.append(b.username);
        return names;
    };
    bool fetched = false;
    platform::ImKit::shared().asyncFetchBuddyList(
        [&](const QList<platform::ImBuddy> &, const std::optional<platform::Error> &) { fetched = true; });
    ASSERT_SOON(fetched, kWaitMs);
    ASSERT_TRUE(buddies().contains(parentAccount.name));

    ASSERT_TRUE(changeDemoData(
        QStringLiteral("DELETE FROM parents WHERE user_id = (SELECT id FROM users WHERE phone = '%1')").arg(kParentPhone)));
    QString error;
    ASSERT_TRUE(emulator().restart(&error)) << qPrintable(error);
    ASSERT_SOON(!buddies().contains(parentAccount.name), kWaitMs);
    EXPECT_FALSE(buddies().isEmpty()) << "the teacher's other links stay";
}

// The online expert's account answers every question, whichever of its
// hosts the server happened to start first.
TEST_F(ChatScreensTest, TheOnlineExpertAnswersAQuestion)
{
    signInTeacher();
    auto *chat = new ChatViewController;
    chat->setChatType(1);
    chat->setChatter(QStringLiteral("35855572"));
    show(chat);
    ASSERT_SOON(chat->isVisible() && chat->finishedLoads() >= 1, kWaitMs);
    EXPECT_EQ(chat->titleMessage(), ChatViewController::kExpertTitle);
    auto *field = chat->inputBar()->inputTextView();
    field->setFocus();
    field->insert(QStringLiteral("孩子晚上总是咳嗽，需要去医院吗？"));
    QTest::keyClick(field, Qt::Key_Return);
    const auto answered = [chat] {
        for (const auto &m : messageRows(chat))
            if (!m->isSender && m->username == QLatin1String("35855572"))
                return m->content;
        return QString();
    };
    ASSERT_SOON(!answered().isEmpty(), kWaitMs);
    EXPECT_EQ(answered(), QStringLiteral("您好，我是在线专家，已收到您的问题，稍后为您详细解答。"));
}

// The school server counts the director in every family group of the school;
// the messaging server lets her in to each, to read and to write.
TEST_F(ChatScreensTest, TheDirectorIsAMemberOfEveryFamilyGroupTheSchoolListsHerIn)
{
    const QString directorPhone = QStringLiteral("13800000000"); // 王丽华
    ASSERT_EQ(signInToSchool(directorPhone).value(QStringLiteral("status")).toInt(), 1);
    const auto director = ChatPeer::accountOf(emulator(), directorPhone);
    ASSERT_FALSE(director.name.isEmpty());
    const auto failure = signInKit(director);
    ASSERT_FALSE(failure.has_value()) << qPrintable(failure->domain);

    std::optional<QList<platform::ImGroup>> groups;
    platform::ImKit::shared().asyncFetchMyGroupsList(
        [&](const QList<platform::ImGroup> &list, const std::optional<platform::Error> &) { groups = list; });
    ASSERT_SOON(groups.has_value(), kWaitMs);
    QStringList kitGroups;
    for (const auto &group : *groups)
        kitGroups.append(group.groupId);
    // Every family group of a class of the school, as the school server lists the pupils.
    const auto pupils = post(QStringLiteral("student_findByClassId.action"),
                             {{QStringLiteral("classId"), 1}, {QStringLiteral("start"), 0}, {QStringLiteral("limit"), 100}});
    ASSERT_EQ(pupils.value(QStringLiteral("status")).toInt(), 1);
    ASSERT_FALSE(pupils.value(QStringLiteral("students")).toArray().isEmpty());
    for (const auto &pupil : pupils.value(QStringLiteral("students")).toArray()) {
        const QString id = pupil.toObject().value(QStringLiteral("groupId")).toString().toLower();
        EXPECT_TRUE(kitGroups.contains(id)) << qPrintable(id);
    }
    // And none the school server would not let her read.
    for (const auto &id : std::as_const(kitGroups))
        EXPECT_EQ(post(QStringLiteral("student_findByGroupId.action"), {{QStringLiteral("groupId"), id}})
                      .value(QStringLiteral("status"))
                      .toInt(),
                  1)
            << qPrintable(id);

    const QString group = ChatPeer::groupOfStudent(1);
    std::optional<QStringList> members;
    platform::ImKit::shared().asyncFetchOccupantList(
        group, [&](const QStringList &names, const std::optional<platform::Error> &error) {
            EXPECT_FALSE(error.has_value());
            members = names;
        });
    ASSERT_SOON(members.has_value(), kWaitMs);
    EXPECT_TRUE(members->contains(director.name));
    EXPECT_TRUE(members->contains(parentAccount.name));

    signInParent();
    auto *chat = new ChatViewController;
    chat->setChatType(2);
    chat->setChatter(group);
    show(chat);
    ASSERT_SOON(chat->isVisible() && chat->finishedLoads() >= 1, kWaitMs);
    auto *field = chat->inputBar()->inputTextView();
    field->setFocus();
    field->insert(QStringLiteral("各位家长好，明天园里体检"));
    QTest::keyClick(field, Qt::Key_Return);
    const auto fromDirector = [&]() -> platform::ImMessagePtr {
        for (const auto &m : m_parent.received())
            if (m->groupSenderName == director.name)
                return m;
        return nullptr;
    };
    ASSERT_SOON(fromDirector() != nullptr, kWaitMs);
    EXPECT_EQ(fromDirector()->conversationChatter, group);
    EXPECT_EQ(fromDirector()->firstBody()->text, QStringLiteral("各位家长好，明天园里体检"));
}

// Characters XML cannot carry are taken out before sending; the connection
// stays, and the longest text the field takes arrives whole.
TEST_F(ChatScreensTest, EveryTextTheFieldTakesIsDeliveredWithoutLosingTheConnection)
{
    signInTeacher();
    platform::ImKit::shared().removeConversationByChatter(parentAccount.name, true); // earlier tests' messages
    signInParent();
    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->isVisible() && chat->finishedLoads() >= 1, kWaitMs);
    auto *field = chat->inputBar()->inputTextView();
    const struct {
        const char *name;
        QString typed;
        QString delivered;
    } cases[] = {
        {"form feed", QStringLiteral("明天\f见"), QStringLiteral("明天见")},
        {"vertical tab and other controls", QStringLiteral("a\vb") + QChar(0x01) + QChar(0x1B) + QStringLiteral("c"),
         QStringLiteral("abc")},
        {"U+FFFF and U+FFFE", QStringLiteral("x") + QChar(0xFFFF) + QChar(0xFFFE) + QStringLiteral("y"), QStringLiteral("xy")},
        {"half a surrogate pair", QStringLiteral("p") + QChar(0xD83D) + QStringLiteral("q"), QStringLiteral("pq")},
        {"32767 ampersands", QString(field->maxLength(), QLatin1Char('&')), QString(field->maxLength(), QLatin1Char('&'))},
    };
    // A family group's history may reach the parent meanwhile: only the teacher's own words count.
    const auto fromTeacher = [this] {
        QList<platform::ImMessagePtr> list;
        for (const auto &m : m_parent.received())
            if (m->messageType == platform::ImMessageType::Chat && m->from == teacherAccount.name)
                list.append(m);
        return list;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int heard = int(fromTeacher().size());
        field->setFocus();
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_SOON(fromTeacher().size() > heard, kWaitMs);
        EXPECT_EQ(fromTeacher().at(heard)->firstBody()->text, c.delivered);
        EXPECT_TRUE(platform::ImKit::shared().isConnected());
        EXPECT_FALSE(chat->noticeView()->isVisible());
    }
    // The user's own rows hold what was sent. The parent may have a text
    // before the server has told the teacher's kit it took it: once it has
    // told all, none of them is marked (sending, or failed).
    ASSERT_SOON(messageRows(chat).size() == int(std::size(cases)), kWaitMs);
    EXPECT_EQ(messageRows(chat).first()->content, QStringLiteral("明天见"));
    const auto conversation =
        platform::ImKit::shared().conversationForChatter(parentAccount.name, platform::ImConversationType::Chat);
    const auto allTaken = [&] {
        const auto sent = conversation->loadMessageCopies(20, std::numeric_limits<qint64>::max());
        return sent.size() == qsizetype(std::size(cases))
            && std::all_of(sent.begin(), sent.end(), [](const platform::ImMessagePtr &m) {
                   return m->deliveryState == platform::ImDeliveryState::Delivered;
               });
    };
    ASSERT_SOON(allTaken(), kWaitMs);
    const auto markedRows = [&] {
        QList<int> marked;
        for (int row = 0; row < chat->dataSource().size(); ++row) {
            auto *cell = qobject_cast<TCTextMessageCell *>(chat->chatTableView()->cellForRowAtIndexPath({0, row}));
            if (cell && chat->dataSource().at(row)->message() && cell->deliveryButton()->isVisible())
                marked.append(row);
        }
        return marked;
    };
    EXPECT_SOON(markedRows().isEmpty(), kWaitMs);
}

// A message lost with the connection shows a red mark on its bubble; a tap
// on the mark sends it again once the connection is back.
TEST_F(ChatScreensTest, AFailedSendIsMarkedAndATapOnTheMarkSendsItAgain)
{
    TcpProxy relay(prosody().port());
    ASSERT_TRUE(relay.start());
    signInTeacher(relay.port());
    platform::ImKit::shared().removeConversationByChatter(parentAccount.name, true); // earlier tests' messages
    signInParent();
    const QString text = QStringLiteral("下午三点来接孩子");
    const auto parentGot = [this, &text] {
        int count = 0;
        for (const auto &m : m_parent.received())
            count += m->firstBody()->text == text ? 1 : 0;
        return count;
    };
    auto *chat = new ChatViewController;
    chat->setChatter(parentAccount.name);
    show(chat);
    ASSERT_SOON(chat->isVisible() && chat->finishedLoads() >= 1, kWaitMs);
    const auto lastCell = [chat]() -> TCTextMessageCell * {
        const int last = int(chat->dataSource().size()) - 1;
        if (last < 0)
            return nullptr;
        chat->chatTableView()->scrollToRowAtIndexPath({0, last}, platform::TableViewScrollPosition::Bottom, false);
        return qobject_cast<TCTextMessageCell *>(chat->chatTableView()->cellForRowAtIndexPath({0, last}));
    };

    relay.hold(); // what the app sends now stays in the relay
    auto *field = chat->inputBar()->inputTextView();
    field->setFocus();
    field->insert(text);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_SOON(lastCell() && lastCell()->deliveryButton()->isVisible(), kWaitMs);
    EXPECT_FALSE(lastCell()->deliveryButton()->isEnabled()) << "on its way: nothing to tap yet";

    relay.cut();
    ASSERT_SOON(lastCell() && lastCell()->deliveryButton()->isEnabled(), kWaitMs);
    EXPECT_EQ(lastCell()->deliveryButton()->text(), QStringLiteral("!"));
    EXPECT_TRUE(lastCell()->deliveryButton()->isVisible());

    relay.release();
    relay.resume();
    ASSERT_SOON(platform::ImKit::shared().isConnected() && !chat->noticeView()->isVisible(), 3 * kWaitMs);
    EXPECT_EQ(parentGot(), 0);
    QTest::mouseClick(lastCell()->deliveryButton(), Qt::LeftButton);
    ASSERT_SOON(parentGot() == 1, kWaitMs);
    ASSERT_SOON(lastCell() && !lastCell()->deliveryButton()->isVisible(), kWaitMs);
    EXPECT_EQ(messageRows(chat).size(), 1) << "sent again in its own row";
    EXPECT_EQ(parentGot(), 1);
}

// The tab is the app's listener: a family group the teacher blocked on the
// school server stays silent, contacts who go take their stored records with
// them, and in the background a message shows as an alert, as a push does.
TEST_F(ChatScreensTest, BlockedGroupsStaySilentRemovalsForgetTheirRecordsAndNotificationsShow)
{
    ASSERT_EQ(signInToSchool(kTeacherPhone).value(QStringLiteral("status")).toInt(), 1);
    const QString group = ChatPeer::groupOfStudent(1);
    const auto shielded = post(QStringLiteral("emchatUser_shielding.action"), {{QStringLiteral("groupId"), group}});
    ASSERT_TRUE(shielded.value(QStringLiteral("status")).toInt() == 1
                || shielded.value(QStringLiteral("status")).toInt() == -420);
    signInTeacher();
    auto &cache = LQChatwelliCache::shareCache();
    cache.resetCache();
    bool fetched = false;
    cache.asyncGetBlockGroup([&](const std::optional<QStringList> &, const auto &) { fetched = true; });
    ASSERT_SOON(fetched && cache.isGetBlockGroup(), kWaitMs);

    auto *tab = new LQPrivateMessageViewController;
    auto *nav = show(tab);
    ASSERT_SOON(tab->isVisible() && QGuiApplication::applicationState() == Qt::ApplicationActive, kWaitMs);
    auto &parameter = EMGlobalParameter::shareInstance();
    const auto never = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    parameter.lastPlaySoundDate = never;
    const int notificationsBefore = int(ChatAlerts::scheduledNotifications().size());

    signInParent();
    // Earlier tests may have left unread messages: the badge grows from where it is.
    const auto badge = [nav] { return nav->tabBarItem()->badgeValue().toInt(); };
    const int unread = badge();
    m_parent.sendText(group, QStringLiteral("老师，孩子今天有点咳嗽"), platform::ImMessageType::GroupChat);
    ASSERT_SOON(badge() == unread + 1, kWaitMs);
    EXPECT_EQ(parameter.lastPlaySoundDate, never) << "a blocked group plays nothing";
    m_parent.sendText(teacherAccount.name, QStringLiteral("陈老师在吗"));
    ASSERT_SOON(badge() == unread + 2, kWaitMs);
    EXPECT_NE(parameter.lastPlaySoundDate, never) << "a one-to-one message alerts";

    // In the background (which the offscreen platform cannot put the app
    // in), a message is announced by an alert the teacher confirms, as a push is.
    QString received;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, ChatAlerts::kReceiveLocalNotification, [&](const platform::Notification &n) {
            received = n.object.toMap().value(QStringLiteral("ConversationChatter")).toString();
        });
    const auto latest = platform::ImKit::shared()
                            .conversationForChatter(parentAccount.name, platform::ImConversationType::Chat)
                            ->latestMessage();
    ASSERT_TRUE(latest);
    tab->showNotificationWithMessage(latest);
    ASSERT_EQ(ChatAlerts::scheduledNotifications().size(), notificationsBefore + 1);
    platform::AlertView *alert = nullptr;
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWaitMs);
    EXPECT_EQ(alert->message(), QStringLiteral("您收到一条消息"));
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    ASSERT_SOON(received == parentAccount.name, kWaitMs);
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);

    // Stored school records of a contact who removed the teacher go. The
    // list's own lookup of the parent lands first (it would store the record again).
    auto *list = tab->chatListViewController();
    const auto shownNames = [list] {
        QStringList names;
        for (int row = 0; row < list->dataSource().size(); ++row)
            if (auto *cell = qobject_cast<ConversationCell *>(list->tableView()->cellForRowAtIndexPath({0, row})))
                names.append(cell->nicknameLabel()->text());
        return names;
    };
    ASSERT_SOON(shownNames().contains(QStringLiteral("李建国")), kWaitMs)
        << shownNames().join(u',').toStdString();
    const auto owner = OCChatwelli::foreignUserId();
    CDChatwelliUserModel record;
    record.foreignUserId = owner;
    record.chatwelliUserId = parentAccount.name;
    record.userName = kParentPhone;
    record.nick = QStringLiteral("李建国");
    ASSERT_TRUE(record.saveToDB());
    OCChatwelliCache::defaultCache().setUserModelDict(QHash<QString, CDChatwelliUserModel>{{parentAccount.name, record}});
    const auto stored = [&] {
        return CDChatwelliUserModel::allRecordCountWithWhereCondition(
            QStringLiteral("foreignUserId = ? AND chatwelliUserId = ?"), {owner, parentAccount.name});
    };
    ASSERT_EQ(stored(), 1);
    bool buddiesKnown = false;
    platform::ImKit::shared().asyncFetchBuddyList(
        [&](const QList<platform::ImBuddy> &, const std::optional<platform::Error> &) { buddiesKnown = true; });
    ASSERT_SOON(buddiesKnown, kWaitMs);
    ASSERT_TRUE(m_parent.kit().rejectBuddyRequest(teacherAccount.name)); // the parent ends the contact
    const auto inMap = [this] {
        const auto &map = OCChatwelliCache::defaultCache().userModelDict();
        return map && map->contains(parentAccount.name);
    };
    ASSERT_SOON(stored() == 0 && !inMap(), kWaitMs);
}

} // namespace
