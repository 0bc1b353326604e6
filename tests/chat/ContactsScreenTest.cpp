// The contacts half of the private-message tab against the emulator and a
// private Prosody: colleagues with a call on a valid number only, the classes
// that open into their pupils, and chats opened from both.
#include "support/ChatServersTest.h"

#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "chat/LQChatwelliCache.h"
#include "chat/LQNewContactsCell.h"
#include "chat/LQNewContactsGroupSectionView.h"
#include "chat/LQNewContactsViewController.h"
#include "chat/LQPrivateMessageViewController.h"

#include "platform/kits/im/ImKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/LQNavigationController.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture for the contacts half. SetUp signs the teacher in to the school server, openContacts()
// then signs in the messaging kit and shows the tab, and the tests compare table rows with the
// shared LQChatwelliCache. Row numbers and cache indexes are used interchangeably, so a test has
// to wait until the lists are loaded before it looks one up. Calls end in m_calls instead of a
// dialler.
class ContactsScreenTest : public ChatServersTest
{
protected:
    void SetUp() override
    {
        ChatServersTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it must be
        // checked here, or the sign-in below would run without its servers.
        if (IsSkipped() || HasFatalFailure())
            return;
        registerChatScreens();
        ASSERT_EQ(signInToSchool(kTeacherPhone).value(QStringLiteral("status")).toInt(), 1);
        // The cache is shared by the whole process; without the reset, rows loaded by an earlier
        // test could satisfy the waits of this one.
        LQChatwelliCache::shareCache().resetCache();
        m_calls.clear();
        LQNewContactsViewController::setOpenUrlHandler([this](const QUrl &url) { m_calls.append(url.toString()); });
    }

    void TearDown() override
    {
        // The handler captured the fixture's address, so it is replaced before the fixture goes
        // away.
        LQNewContactsViewController::setOpenUrlHandler({});
        LQChatwelliCache::shareCache().resetCache();
        ChatServersTest::TearDown();
    }

    // The private-message tab with its contacts half shown by a tap on "联系人".
    LQNewContactsViewController *openContacts()
    {
        const auto teacher = ChatPeer::accountOf(emulator(), kTeacherPhone);
        // signInKit returns an optional failure, so an empty result means the sign-in worked.
        EXPECT_FALSE(signInKit(teacher).has_value());
        auto *tab = new LQPrivateMessageViewController;
        m_nav = show(tab);
        EXPECT_TRUE(QTest::qWaitFor([tab] { return tab->isVisible(); }, kWaitMs));
        QTest::mouseClick(tab->segmentButton(1), Qt::LeftButton);
        auto *contacts = qobject_cast<LQNewContactsViewController *>(tab->contactsViewController());
        // EXPECT is used because ASSERT macros need a function returning void. The caller asserts
        // on the returned pointer instead.
        EXPECT_TRUE(contacts);
        // The null test comes first, so a failed cast is reported here and handed back as null
        // rather than dereferenced.
        EXPECT_TRUE(contacts && QTest::qWaitFor([contacts] { return contacts->isVisible(); }, kWaitMs));
        return contacts;
    }

    // The row of the colleague whose second line is `phone`, or -1.
    static int rowOf(const QString &phone)
    {
        // The colleague's userName holds the phone number. The index found is also used as the
        // table row, which holds only while the table shows the cached order.
        const auto &buddies = LQChatwelliCache::shareCache().orbydBuddyList();
        for (int i = 0; i < buddies.size(); ++i)
            if (buddies.at(i).userName == phone)
                return i;
        return -1;
    }

    // Drags a row to the left to reveal its action. The row's rectangle is in content coordinates,
    // so the scroll offset is subtracted to get a point in the view; the row must be scrolled into
    // sight beforehand.
    void swipe(platform::TableView *table, int row)
    {
        const QRectF frame = table->rectForRowAtIndexPath({0, row});
        const QPoint from(table->width() - 40, int(frame.center().y() - table->contentOffset().y()));
        const QPoint to(from.x() - 200, from.y());
        QTest::mousePress(table, Qt::LeftButton, {}, from);
        // The 200 pixels are covered in eight moves of 25, at -25, -50 and so on to -200, so the
        // table sees a drag and not a single jump.
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(table, from + (to - from) * i / 8, 5);
        QTest::mouseRelease(table, Qt::LeftButton, {}, to, 5);
    }

    // Without a HUD on the screen's view the result is an empty string, so a missing toast fails
    // the comparison instead of crashing.
    static QString toastOn(platform::ViewController *screen)
    {
        auto *hud = platform::ProgressHUD::HUDForView(screen->view());
        return hud ? hud->labelText() : QString();
    }

    // Null until openContacts() has shown the tab.
    LQNavigationController *m_nav = nullptr;
    QStringList m_calls;
};

TEST_F(ContactsScreenTest, ColleaguesOpenChatsAndOnlyValidNumbersAreCalled)
{
    // 赵敏's number, as the school keeps it, is not a mobile number.
    ASSERT_TRUE(changeDemoData(QStringLiteral("UPDATE users SET phone = '12800000004' WHERE id = 5")));
    auto *contacts = openContacts();
    ASSERT_TRUE(contacts);
    auto *table = contacts->tableView();
    // The director and three teachers of the school, as the cache lists them.
    ASSERT_SOON(table->numberOfRowsInSection(0) == 4 && rowOf(QStringLiteral("13800000000")) >= 0
                    && rowOf(QStringLiteral("12800000004")) >= 0,
                kWaitMs);
    EXPECT_EQ(contacts->selectIndex(), 0);
    EXPECT_TRUE(contacts->tabButton(0)->isChecked());
    const int lineWidth = contacts->horizontalLineView()->width();
    // The line is centred under the left of two equal tabs, at a quarter of the width. With a
    // width of 320 and a line of 80, x is 80 - 40 = 40.
    EXPECT_EQ(contacts->horizontalLineView()->x(), contacts->width() / 4 - lineWidth / 2) << "under 教师联系人";

    const int director = rowOf(QStringLiteral("13800000000"));
    auto *cell = qobject_cast<LQNewContactsCell *>(table->cellForRowAtIndexPath({0, director}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nickNameLabel()->text(), QStringLiteral("王丽华"));
    EXPECT_EQ(cell->signatureLabel()->text(), QStringLiteral("13800000000"));

    // A valid number: "呼叫" on the swiped row, an alert with the number in
    // groups, and the dialler only after "呼叫" there.
    swipe(table, director);
    auto *call = table->swipeDeleteButton();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->text(), LQNewContactsViewController::kCallTitle);
    QTest::mouseClick(call, Qt::LeftButton);
    platform::AlertView *alert = nullptr;
    // The assignment sits inside the condition so that the alert which ends the wait is kept for
    // the checks below.
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWaitMs);
    EXPECT_EQ(alert->title(), QStringLiteral("138-0000-0000"));
    EXPECT_EQ(alert->tag(), LQNewContactsViewController::kCallAlertTag);
    EXPECT_TRUE(m_calls.isEmpty()) << "nothing is dialled before the answer";
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    ASSERT_SOON(platform::AlertView::visibleAlert() == nullptr, kWaitMs);
    // The URL carries the plain digits; the dashes belong to the alert title only.
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("tel://13800000000")});

    // A number no mobile pattern accepts: the toast, no alert, no call.
    const int invalid = rowOf(QStringLiteral("12800000004"));
    ASSERT_GE(invalid, 0);
    swipe(table, invalid);
    ASSERT_TRUE(table->swipeDeleteButton());
    QTest::mouseClick(table->swipeDeleteButton(), Qt::LeftButton);
    // Read straight after the click without a wait: the number is judged in the tap itself, before
    // any alert could be raised.
    EXPECT_EQ(toastOn(contacts), LQNewContactsViewController::kInvalidNumberText);
    EXPECT_EQ(platform::AlertView::visibleAlert(), nullptr);
    // The one entry is still the director's call from above, so the refused number added none.
    EXPECT_EQ(m_calls.size(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4) << "the row action deletes nothing";

    // A tap on a colleague opens the one-to-one chat.
    const QRectF frame = table->rectForRowAtIndexPath({0, director});
    QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(100, int(frame.center().y() - table->contentOffset().y())));
    ASSERT_SOON(qobject_cast<ChatViewController *>(m_nav->topViewController()), kWaitMs);
    auto *chat = qobject_cast<ChatViewController *>(m_nav->topViewController());
    // Type 0 is the one-to-one chat; the family group opened in the pupils' test has type 2.
    EXPECT_EQ(chat->chatType(), 0);
    // The chat is addressed by the colleague's messaging name, not by the phone number shown in
    // the row.
    EXPECT_EQ(chat->chatter(), LQChatwelliCache::shareCache().orbydBuddyList().at(director).chatUserName);
    ASSERT_TRUE(changeDemoData(QStringLiteral("UPDATE users SET phone = '13800000004' WHERE id = 5")));
}

TEST_F(ContactsScreenTest, MobileNumberPatterns)
{
    struct Case
    {
        const char *number;
        bool accepted;
    };
    // The refused numbers fail in different ways: eleven digits with a prefix that is not accepted
    // (154, 128, 166, 199), ten or twelve digits, an empty string, a letter in the last place, and
    // a country code in front.
    const Case cases[] = {
        {"13800000001", true},  {"14712345678", true},  {"15012345678", true}, {"15412345678", false},
        {"18012345678", true},  {"17712345678", true},  {"13412345678", true}, {"1380000000", false},
        {"12800000001", false}, {"16612345678", false}, {"19912345678", false}, {"138000000012", false},
        {"", false},            {"1380000000a", false}, {"+8613800000001", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LQNewContactsViewController::isMobileNumber(QString::fromLatin1(c.number)), c.accepted) << c.number;
    // The digits are grouped three, four, four.
    EXPECT_EQ(LQNewContactsViewController::dashedNumber(QStringLiteral("13800000001")), QStringLiteral("138-0000-0001"));
}

TEST_F(ContactsScreenTest, ClassesOpenIntoPupilsWhoseFamilyGroupsOpenChats)
{
    // A pupil new to the class has no family group yet.
    const QJsonObject classes = post(QStringLiteral("teacher_findClassByUserId.action"), {});
    // Going through QVariant reads the id whether it is sent as a number or as a string. An empty
    // or failed answer gives 0, which the next assertion catches.
    const auto classId = classes.value(QStringLiteral("classes")).toArray().first().toObject()
                             .value(QStringLiteral("classId")).toVariant().toLongLong();
    ASSERT_GT(classId, 0);
    // The fixed id 9901 lets the end of the test delete exactly this pupil.
    ASSERT_TRUE(changeDemoData(QStringLiteral("INSERT INTO students(id, class_id, name) VALUES(9901, %1, '新同学')").arg(classId)));

    auto *contacts = openContacts();
    ASSERT_TRUE(contacts);
    auto &cache = LQChatwelliCache::shareCache();
    // The class list the shell fetches after the messaging sign-in.
    cache.fetchOrbitYradClassListWithCompletion(nullptr);
    // True once the first class is loaded with a pupil whose groupId is empty. The empty-list
    // check must stay in front, because first() needs an element.
    const auto hasNewcomer = [&cache] {
        if (cache.orbydSectionList().isEmpty())
            return false;
        for (const auto &student : cache.orbydSectionList().first()->students)
            if (student.groupId.isEmpty())
                return true;
        return false;
    };
    ASSERT_SOON(hasNewcomer(), kWaitMs);

    auto *table = contacts->tableView();
    QTest::mouseClick(contacts->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(contacts->selectIndex(), 1);
    // The centre is now at three quarters of the width: with 320 and a line of 80, x becomes 240 -
    // 40 = 200. The position is waited for, while the selected index is expected at once.
    ASSERT_SOON(contacts->horizontalLineView()->x()
                    == 3 * contacts->width() / 4 - contacts->horizontalLineView()->width() / 2,
                kWaitMs);
    EXPECT_EQ(table->numberOfSections(), cache.orbydSectionList().size());
    EXPECT_EQ(table->numberOfRowsInSection(0), 0) << "every class starts closed";

    // Tapping the tab that is shown does nothing.
    const int reloads = contacts->reloadCount();
    QTest::mouseClick(contacts->tabButton(1), Qt::LeftButton);
    EXPECT_EQ(contacts->reloadCount(), reloads);

    auto *header = qobject_cast<LQNewContactsGroupSectionView *>(table->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), cache.orbydSectionList().first()->sectionName);
    QTest::mouseClick(header, Qt::LeftButton);
    const int pupils = int(cache.orbydSectionList().first()->students.size());
    ASSERT_SOON(table->numberOfRowsInSection(0) == pupils, kWaitMs);
    // The header is asked for again, so the checks look at the view the table shows after opening
    // and not at the one that was clicked.
    header = qobject_cast<LQNewContactsGroupSectionView *>(table->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isSelected());
    EXPECT_EQ(header->arrowRotation(), 90);

    // The open class stays open across a tab switch.
    QTest::mouseClick(contacts->tabButton(0), Qt::LeftButton);
    QTest::mouseClick(contacts->tabButton(1), Qt::LeftButton);
    // No wait here: the rows must be back as soon as the tab is, and the row numbers used below
    // depend on them.
    ASSERT_EQ(table->numberOfRowsInSection(0), pupils);

    // The pupil without a family group cannot be written to.
    int newcomer = -1;
    // A reference into the cache, not a copy. It is read until the end of the test, so nothing in
    // between may reset the cache.
    const auto &students = cache.orbydSectionList().first()->students;
    for (int i = 0; i < students.size(); ++i)
        if (students.at(i).groupId.isEmpty())
            newcomer = i;
    ASSERT_GE(newcomer, 0);
    auto *cell = qobject_cast<LQNewContactsCell *>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->signatureLabel()->text().isEmpty()) << "pupils have no second line";
    // Scrolled without animation, so the offset is final when tapRow turns the row's rectangle
    // into a click position.
    table->scrollToRowAtIndexPath({0, newcomer}, platform::TableViewScrollPosition::Middle, false);
    const auto tapRow = [&](int row) {
        const QRectF frame = table->rectForRowAtIndexPath({0, row});
        QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(100, int(frame.center().y() - table->contentOffset().y())));
    };
    tapRow(newcomer);
    EXPECT_EQ(toastOn(contacts), LQNewContactsViewController::kNoChatText);
    // The top screen is still the root, so the tap pushed nothing.
    EXPECT_EQ(m_nav->topViewController(), m_nav->viewControllers().first());

    // Parent rows offer no call.
    swipe(table, 0);
    // The same gesture on a colleague's row does reveal a button, as the first test shows.
    EXPECT_EQ(table->swipeDeleteButton(), nullptr);

    // Picks a row other than the newcomer's: row 1 if the newcomer is in row 0, otherwise row 0.
    const int withGroup = newcomer == 0 ? 1 : 0;
    table->scrollToRowAtIndexPath({0, withGroup}, platform::TableViewScrollPosition::Middle, false);
    tapRow(withGroup);
    ASSERT_SOON(qobject_cast<ChatViewController *>(m_nav->topViewController()), kWaitMs);
    auto *chat = qobject_cast<ChatViewController *>(m_nav->topViewController());
    EXPECT_EQ(chat->chatType(), 2);
    // A pupil's chat is addressed by the family group's id, which is why a pupil without one has
    // no chat to open.
    EXPECT_EQ(chat->chatter(), students.at(withGroup).groupId);
    ASSERT_TRUE(changeDemoData(QStringLiteral("DELETE FROM students WHERE id = 9901")));
}

// A colleague who takes back the teacher's subscription on the server (the
// kit's decline call, on the colleague's side): the list is fetched again.
TEST_F(ContactsScreenTest, AColleagueWhoDeclinesMakesTheListFetchAgain)
{
    auto *contacts = openContacts();
    ASSERT_TRUE(contacts);
    ASSERT_SOON(contacts->tableView()->numberOfRowsInSection(0) == 4, kWaitMs);
    // Counts the name lookups the emulator has served so far, so a new fetch shows as a higher
    // number.
    const auto lookups = [] {
        return emulator().servedRequests().filter(QStringLiteral("user_findByEmchatNames.action")).size();
    };
    ASSERT_SOON(lookups() >= 1, kWaitMs);
    // Taken after the first lookup has been served, so that the opening of the screen is not
    // mistaken for the repeated fetch.
    const auto before = lookups();

    ChatPeer colleague;
    QString error;
    // A second kit of its own signs in as the colleague, next to the teacher's shared one in the
    // same process.
    ASSERT_TRUE(colleague.signIn(ChatPeer::accountOf(emulator(), QStringLiteral("13800000002")), prosody().port(), &error))
        << qPrintable(error);
    const auto teacher = ChatPeer::accountOf(emulator(), kTeacherPhone);
    EXPECT_FALSE(colleague.kit().rejectBuddyRequest(QStringLiteral("no such/name"))) << "a bad name is refused";
    ASSERT_TRUE(colleague.kit().rejectBuddyRequest(teacher.name));
    // Nothing is tapped on the teacher's side, so the extra lookup has to come from the
    // colleague's refusal arriving there.
    ASSERT_SOON(lookups() > before, kWaitMs);
}

} // namespace
