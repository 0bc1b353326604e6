/*
 * Drives the account screens through their own controls and entry points, then compares widgets,
 * stored preferences and server replies with what is expected. Tests on the fixture start from a
 * plain root controller, push the screen under test onto m_nav and, where a profile matters, sign
 * in first so that the user model is filled. The scanner tests and the person card rules do
 * without the fixture: they build their own windows or call static functions directly. Replies and
 * timers arrive through the event loop, so results that come later are awaited with ASSERT_SOON,
 * while plain checks straight after a call state that the effect is immediate. The service
 * addresses and the installed camera source are shared by the whole process, so the tests outside
 * the fixture that set them put them back at their end.
 */
#include "account/LQBindingCardViewController.h"
#include "video/VideoScreens.h"
#include "account/LQEditorSelfInfoViewController.h"
#include "account/LQGeneralSettingViewController.h"
#include "account/LQJoinViewController.h"
#include "account/LQMeDataViewController.h"
#include "account/LQMessageInformViewController.h"
#include "account/LQPersonalInfoViewController.h"
#include "account/LQRecommendViewController.h"
#include "account/LQUsViewController.h"
#include "account/GeneralSettingCell.h"
#include "account/AccountScreens.h"
#include "account/ProfileScreens.h"
#include "account/ProfileViewController.h"
#include "app/AppDelegate.h"
#include "app/AppStartup.h"
#include "ui/ShellSignIn.h"
#include "app/TabbarViewController.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/media/QRCode.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerWheel.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/BaseImagePickerController.h"
#include "ui/CommonViewController.h"
#include "ui/LQNavigationController.h"
#include "ui/ScreenLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Takes the newest of the visible HUDs. With none on screen it gives a null string, so a
// comparison with the expected text fails instead of last() being called on an empty list.
QString textOfToast()
{
    const auto huds = platform::ProgressHUD::visibleHUDs();
    return huds.isEmpty() ? QString() : huds.last()->labelText();
}

// Adds to the base fixture what these screens need: the video cache and a root controller in the
// window, so that a pushed screen has something beneath it to go back to.
class ProfileScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        // A fatal failure or a skip in the base only returns from the base's own SetUp, so the
        // guard further down has to ask for both before a controller is shown.
        SignedInEmulatorTest::SetUp();
        installVideoCache(); // the settings screen clears the clip cache through it
        if (!IsSkipped() && !HasFatalFailure())
            show(new platform::ViewController);
    }

    // Signs in and stores the profile, as the shell does after login.
    void signIn(const QString &phone)
    {
        // An ASSERT inside a called function leaves just that function. The wrapper passes the
        // failure on, so no profile is requested for a user who isn't signed in.
        ASSERT_NO_FATAL_FAILURE(SignedInEmulatorTest::signIn(phone));
        bool fetched = false;
        // Success and failure both raise the flag, so the wait ends with any answer. A failed
        // fetch isn't reported here; tests that need the profile check restoreMyself() themselves.
        UserModel::getCurrentUserInfo([&](const UserModel &) { fetched = true; }, [&](const platform::Error &) { fetched = true; });
        ASSERT_SOON(fetched, 5000);
    }
};

// Gives null for a missing cell as well as for a cell of another class, which is why the general
// settings test asserts on the first cell before using its switch.
GeneralSettingCell *settingCell(platform::TableView *table, int section, int row)
{
    return qobject_cast<GeneralSettingCell *>(table->cellForRowAtIndexPath({section, row}));
}

} // namespace

// Three of the rows carry a working switch, while row 1 of section 1 hides its switch and answers
// a tap with an explanation.
TEST_F(ProfileScreensTest, GeneralSwitchesStoreTheirKeysAndThePushRowOnlyExplains)
{
    auto &defaults = platform::UserDefaults::standard();
    // Two keys are stored before the screen is made and the do-not-disturb key is left out, so the
    // first look at the table covers both a stored value and a missing one.
    defaults.setBool(AppDelegate::kAutomaticLoginKey, true);
    defaults.setBool(AppDelegate::kAlertWhenPlayVideoInWifiKey, true);
    auto *screen = push(new LQGeneralSettingViewController);
    auto *table = screen->tableView();
    ASSERT_NE(settingCell(table, 0, 0), nullptr);
    EXPECT_TRUE(settingCell(table, 0, 0)->sswitch()->isOn());
    EXPECT_FALSE(settingCell(table, 1, 0)->sswitch()->isOn()); // nothing stored reads as off
    EXPECT_FALSE(settingCell(table, 1, 1)->sswitch()->isVisible());
    EXPECT_TRUE(settingCell(table, 2, 0)->sswitch()->isOn());

    // A click flips the switch: this one goes from the stored true to false, the next from the
    // missing value to true. Both results are read back from the defaults, not from the widget.
    settingCell(table, 0, 0)->sswitch()->click();
    EXPECT_EQ(defaults.boolean(AppDelegate::kAutomaticLoginKey), false);
    settingCell(table, 1, 0)->sswitch()->click();
    EXPECT_EQ(defaults.boolean(AppDelegate::kMessageNoDisturbKey), true);

    // The table's tap handler is called directly with section 1, row 1, so no mouse position has
    // to be worked out.
    screen->didSelectRowAtIndexPath(table, {1, 1});
    ASSERT_NE(platform::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(),
              QStringLiteral("若想允许通知，请到“设置”->“通知”->“岚河云苑”，把“允许通知“打开。"));
    // contains() is asked rather than boolean(), because a missing key also reads as off. Only
    // this shows that the tap wrote nothing at all.
    EXPECT_FALSE(defaults.contains(AppDelegate::kAllowPushMessageKey));
}

// Three files of equal size are laid out, two of them media in different folders and one ordinary
// document, and the clear row has to tell them apart.
TEST_F(ProfileScreensTest, ClearingTheCacheRemovesMediaAndKeepsEverythingElse)
{
    const QString caches = platform::Sandbox::libraryCaches();
    const QString video = QDir(caches).filePath(QStringLiteral("LQSmall2BigCache/clip.mp4"));
    const QString keep = QDir(platform::Sandbox::documents()).filePath(QStringLiteral("keep.txt"));
    // The lesson player's downloads lie among the documents.
    const QString lesson = QDir(platform::Sandbox::documents()).filePath(QStringLiteral("QPCache/lesson.mp4"));
    // QFile::open creates a file but not the folders above it, so the two cache folders must exist
    // before the loop writes.
    QDir().mkpath(QFileInfo(video).path());
    QDir().mkpath(QFileInfo(lesson).path());
    for (const auto &path : {video, keep, lesson}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    auto *screen = push(new LQGeneralSettingViewController);
    screen->didSelectRowAtIndexPath(screen->tableView(), {3, 0});
    ASSERT_NE(platform::AlertView::visibleAlert(), nullptr);
    // The progress text is checked without a wait: the alert has to be up as soon as the row is
    // tapped, before the clearing reports its result.
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(), LQGeneralSettingViewController::kClearingText);
    // The condition asks for the alert again on each poll and tests it for null first, since the
    // progress alert may be gone before the result alert stands.
    ASSERT_SOON(platform::AlertView::visibleAlert()
                    && platform::AlertView::visibleAlert()->message().startsWith(LQGeneralSettingViewController::kClearedText),
                5000);
    // The clip and the lesson are 4096 bytes each, so 8192 bytes, or 8.0 KB, are reported. Had
    // keep.txt been counted, the text would say 12.0 KB.
    EXPECT_TRUE(platform::AlertView::visibleAlert()->message().contains(QStringLiteral("8.0 KB")))
        << platform::AlertView::visibleAlert()->message().toStdString();
    EXPECT_FALSE(QFile::exists(video));
    EXPECT_FALSE(QFile::exists(lesson));
    EXPECT_TRUE(QFile::exists(keep));
    // The image cache's folder has to be there after the clearing, whether it was emptied or made
    // again.
    EXPECT_TRUE(QDir(platform::ImageCache::shared().diskFolder()).exists());
}

// Section 0 is the master switch, section 1 the sound and section 2 the vibration. The master goes
// off when both others are off, and turning it on turns both on.
TEST_F(ProfileScreensTest, MessageSwitchesFollowTheMasterRule)
{
    auto *screen = push(new LQMessageInformViewController);
    auto *table = screen->tableView();
    // Looks the cells up anew on each call, so the states stay right even if the table rebuilds
    // its rows after a click.
    const auto states = [&] {
        return std::tuple(settingCell(table, 0, 0)->sswitch()->isOn(), settingCell(table, 1, 0)->sswitch()->isOn(),
                          settingCell(table, 2, 0)->sswitch()->isOn());
    };
    EXPECT_EQ(states(), std::tuple(true, true, true)); // nothing stored: all on
    settingCell(table, 1, 0)->sswitch()->click();     // sound off
    // With vibration still on, the master stays on: one of the two is enough to keep it.
    EXPECT_EQ(states(), std::tuple(true, false, true));
    settingCell(table, 2, 0)->sswitch()->click();     // vibration off too
    EXPECT_EQ(states(), std::tuple(false, false, false));
    settingCell(table, 0, 0)->sswitch()->click();     // master on drives both
    EXPECT_EQ(states(), std::tuple(true, true, true));
    // The preference store is read too, since switches that merely look right would still leave
    // the message sounds unchanged.
    EXPECT_TRUE(Preference::defaultPreference().isTeacherMessagePlaySound());
    EXPECT_TRUE(Preference::defaultPreference().isTeacherMessageAllowVibrate());
}

TEST_F(ProfileScreensTest, SettingsSubScreensGoBackToTheMeTab)
{
    auto *root = m_nav->topViewController();
    push(new LQRecommendViewController);
    // The settings screen stands above the recommend page here, so a plain one-step pop would stop
    // at that page. Reaching root shows that goBack() unwinds the whole stack.
    push(new LQGeneralSettingViewController)->goBack();
    // Ends a running transition so that the stack is read in its settled state.
    m_nav->finishTransition();
    EXPECT_EQ(m_nav->topViewController(), root);
    // This time the screen lies directly on the root, the ordinary depth.
    push(new LQMessageInformViewController)->goBack();
    m_nav->finishTransition();
    EXPECT_EQ(m_nav->topViewController(), root);
}

// The recommend and about pages, opened from a screen above the me tab,
// go back to the me tab itself when their back item is tapped.
TEST_F(ProfileScreensTest, RecommendAndAboutPagesGoBackToTheMeTab)
{
    auto *root = m_nav->topViewController();
    // Functions that make a page, not ready pages: each page is built in its own round, under its
    // own trace name.
    const struct
    {
        const char *name;
        std::function<CommonViewController *()> make;
    } pages[] = {
        {"recommend", [] { return new LQRecommendViewController; }},
        {"about", [] { return new LQUsViewController; }},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        // Puts a screen between the root and the page, so that going back one step and going back
        // to the root have different results.
        push(new LQGeneralSettingViewController);
        auto *shown = push(page.make());
        ASSERT_NE(shown->navigationItem()->leftBarButtonItem(), nullptr);
        // The back item is a button wrapped as a custom view. The cast gives null for any other
        // kind of view, and the assertion below stops before the click.
        auto *back = qobject_cast<QAbstractButton *>(shown->navigationItem()->leftBarButtonItem()->customView());
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->isVisible());
        // Sends a real press and release to the button, so the wiring from the button to the
        // navigation is covered and not just goBack() itself.
        QTest::mouseClick(back, Qt::LeftButton);
        m_nav->finishTransition();
        EXPECT_EQ(m_nav->topViewController(), root);
        // A size of 1 shows that the page and the settings screen below it have both left the
        // stack.
        EXPECT_EQ(m_nav->viewControllers().size(), 1);
    }
}

// The sizes come from the window's height alone, as the width stays at 320 throughout.
TEST_F(ProfileScreensTest, StaticPagesSizeFromTheScreenHeight)
{
    // The code's side is about 0.35 of the height (480 × 0.35 = 168), its top margin about 0.217
    // (480 gives 104) and the label's bottom margin about 0.139 (480 gives 66.7). The logo's top
    // doesn't scale but moves in steps: 40, 40, 50, 60.
    const struct { int height; double side, top, bottom; int logoTop; } cases[] = {
        {480, 168.0, 104.0, 66.7, 40}, {568, 198.8, 123.1, 78.9, 40}, {667, 233.4, 144.5, 92.6, 50}, {736, 257.6, 159.5, 102.2, 60}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        platform::PhoneWindow window(QSize(320, c.height));
        auto *nav = new LQNavigationController(new platform::ViewController);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        auto *recommend = new LQRecommendViewController;
        nav->pushViewController(recommend, false);
        nav->finishTransition();
        // The expected figures are rounded to one decimal, hence the tolerance of 0.05.
        EXPECT_NEAR(recommend->qrImageViewWidth(), c.side, 0.05);
        EXPECT_NEAR(recommend->qrImageViewTopMargin(), c.top, 0.05);
        EXPECT_NEAR(recommend->desLabelBottomMargin(), c.bottom, 0.05);
        // Decodes the picture as shown by the view, so a code that was scaled or drawn until it
        // can't be read would fail.
        EXPECT_EQ(platform::QRCode::decode(recommend->qrImageView()->pixmap().toImage()).size(), 1);
        auto *about = new LQUsViewController;
        nav->pushViewController(about, false);
        nav->finishTransition();
        EXPECT_EQ(about->logoTop(), c.logoTop);
    }
}

namespace {
// Takes the place of the screen that listens for binding changes and keeps the reports in order,
// so a test can wait for the first and look at the last.
struct BindingRecorder final : changeBindingStatusDelegate
{
    QList<std::pair<bool, QString>> calls;
    void changeBindingStatus(bool bound, const QString &cardNo) override { calls.append({bound, cardNo}); }
};
} // namespace

// Walks one screen through its whole cycle: not bound, an empty number, a refused number, bound,
// and unbound again. Each step starts from the state the one before it left.
TEST_F(ProfileScreensTest, CardBindUnbindAndRefusals)
{
    signIn(kTeacher); // no card in the demo data
    BindingRecorder recorder;
    auto *screen = new LQBindingCardViewController;
    // The delegate is set before the push because the screen reports the answer to its first query
    // through it, and the test waits for that report.
    screen->setDelegate(&recorder);
    push(screen);
    ASSERT_SOON(!recorder.calls.isEmpty(), 5000); // the query answers "not bound"
    EXPECT_EQ(recorder.calls.last().first, false);
    EXPECT_EQ(screen->bindingBtn()->text(), QStringLiteral("绑 定"));

    // The field is still empty, so the tap is answered at once with a toast and the check needs no
    // wait.
    screen->bindingBtn()->click();
    EXPECT_EQ(textOfToast(), QStringLiteral("请输入你的卡号..."));

    screen->textField()->setText(QStringLiteral("NO-SUCH-CARD"));
    screen->bindingBtn()->click();
    ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 5000);
    EXPECT_EQ(platform::AlertView::visibleAlert()->title(), QStringLiteral("绑定失败"));
    // The refusal has to be dismissed here. Left open, it would satisfy the later check that an
    // alert is visible after the successful binding.
    platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(screen->isBinding());
    // A refused number stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("NO-SUCH-CARD"));

    screen->textField()->setText(QStringLiteral("0012345604"));
    screen->bindingBtn()->click();
    // The binding state changes with the server's reply. The label, button, delegate and alert
    // below are then read without a further wait, so they must all have been updated by that
    // moment.
    ASSERT_SOON(screen->isBinding(), 5000);
    EXPECT_EQ(screen->cardNoLabel()->text(), QStringLiteral("已经绑定卡号：0012345604"));
    EXPECT_EQ(screen->bindingBtn()->text(), QStringLiteral("解 绑"));
    EXPECT_EQ(recorder.calls.last(), std::pair(true, QStringLiteral("0012345604")));
    ASSERT_NE(platform::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(), QStringLiteral("上下班考勤请携带此卡"));
    platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);

    // The my-data page reads the same card from the server.
    auto *data = push(new LQMeDataViewController);
    ASSERT_SOON(data->cardStr() == QStringLiteral("0012345604"), 5000);
    // Returns to the binding screen, which kept its bound state underneath, for the second half of
    // the cycle.
    m_nav->popViewController(false);
    m_nav->finishTransition();

    screen->bindingBtn()->click(); // unbinds at once
    ASSERT_SOON(!screen->isBinding(), 5000);
    // isVisibleTo asks whether the field would show if the screen did, so the answer rests on the
    // screen's own layout and not on the window.
    EXPECT_TRUE(screen->textField()->isVisibleTo(screen));
    EXPECT_EQ(recorder.calls.last().first, false);
    // Asks the server itself, since the screen could look unbound while the card was still
    // registered.
    const auto reply = post(LQBindingCardViewController::kQueryAction, {});
    EXPECT_EQ(reply.value("flag").toBool(), false);
}

// An empty signature and a missing card are shown as fixed placeholder texts, not as blank rows.
TEST_F(ProfileScreensTest, MyDataShowsDefaultsForMissingSignatureAndCard)
{
    signIn(kTeacher);
    auto user = UserModel::restoreMyself();
    ASSERT_TRUE(user.has_value());
    // The signature is cleared in a copy of the stored user. saveMyself() takes no argument, so
    // the copy has to become the current user before it is saved.
    user->sign.clear();
    UserModel::currUser() = *user;
    UserModel::saveMyself();
    auto *data = push(new LQMeDataViewController);
    EXPECT_EQ(data->userName(), kTeacher);
    // Both placeholders are expected straight after the push, before any wait: the page has to be
    // complete without the server's answer.
    EXPECT_EQ(data->writeStr(), LQMeDataViewController::kNoSignText);
    EXPECT_EQ(data->cardStr(), LQMeDataViewController::kNoCardText);
    EXPECT_FALSE(data->schoolName().isEmpty());
}

// The static layout rules are checked first because they need neither a user nor a window. The tab
// itself follows with a signed-in teacher.
TEST_F(ProfileScreensTest, MeTabHeaderAndRules)
{
    // The figures are picked by height, not scaled from it: 812 gets the same values as 667, while
    // the shorter 736 gets a taller header and a larger photo.
    const struct { qreal height; int header, photo, top, gap; } geometry[] = {
        {480, 200, 75, 73, 10}, {568, 230, 80, 85, 10}, {667, 240, 80, 90, 10}, {736, 300, 110, 100, 20}, {812, 240, 80, 90, 10}};
    for (const auto &g : geometry) {
        SCOPED_TRACE(g.height);
        const auto got = ProfileViewController::headerGeometry(g.height);
        // Compared as one tuple, so a failure prints all four values of the height together.
        EXPECT_EQ(std::tuple(got.height, got.photoDiameter, got.photoTop, got.nameGap),
                  std::tuple(g.header, g.photo, g.top, g.gap));
    }
    // The bar is half faded at an offset of 40 and clamped at both ends: pulling down past the top
    // (-30) stays at 1.0 and scrolling far (200) stays at 0.0.
    EXPECT_DOUBLE_EQ(ProfileViewController::navigationBarAlpha(40), 0.5);
    EXPECT_DOUBLE_EQ(ProfileViewController::navigationBarAlpha(-30), 1.0);
    EXPECT_DOUBLE_EQ(ProfileViewController::navigationBarAlpha(200), 0.0);

    signIn(kTeacher);
    auto *tab = new ProfileViewController;
    // Replaces the whole stack, so the tab is the root of its navigation, as it is in the shell.
    m_nav->setViewControllers({tab});
    m_nav->finishTransition();
    // The expected texts are taken from the stored user rather than written out, so the checks
    // hold whatever the demo data says.
    const auto user = UserModel::restoreMyself();
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(tab->nickLabel()->text(), user->nick);
    // Anything but 男 is expected to show the girl's icon, an empty value included.
    EXPECT_EQ(tab->sexImageName(), user->sex == QStringLiteral("男") ? QStringLiteral("boy_icon") : QStringLiteral("girl_icon"));
    EXPECT_EQ(tab->photoImageView()->imageURL().toString(), ServiceConfig::pictureUrl(user->picturePath));
    EXPECT_EQ(tab->tableView()->numberOfRowsInSection(0), 6);

    // Calls the delegate method that the binding screen uses, without a server: the report alone
    // has to turn the row's caption into the one for unbinding.
    tab->changeBindingStatus(true, QStringLiteral("0012345605"));
    EXPECT_EQ(tab->tableView()->cellForRowAtIndexPath({0, 1})->textLabel()->text(), QStringLiteral("解绑卡号"));
}

// The same screen shows a teacher from the school's side and a parent by way of the pupils, so
// each kind gets its own card on the same stack.
TEST_F(ProfileScreensTest, PersonCardForATeacherAndForAParentWithPupils)
{
    signIn(kDirector);
    {
        auto *card = new LQPersonalInfoViewController;
        // Person, kind and nickname are set before the push, so the screen has them when it loads.
        card->setUserId(2);
        card->setIsTeacher(true);
        card->setFriendNick(QStringLiteral("临时名"));
        push(card);
        // The nickname handed in shows at once, without waiting for the server.
        EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("临时名"));
        // The telephone isn't handed in, so its arrival marks the point where the reply has been
        // taken over and the rows below can be read.
        ASSERT_SOON(card->hasTelephone(), 5000);
        EXPECT_EQ(card->rowValue(1), QStringLiteral("13800000001"));
        EXPECT_FALSE(card->rowValue(0).isEmpty()); // the school
        EXPECT_EQ(card->badgeViews().size(), 1);
        EXPECT_EQ(card->imagePathArray().size(), 23); // the pictures of her public demo posts
        m_nav->popViewController(false);
        m_nav->finishTransition();
    }
    // The parent of pupil 1.
    const auto parents = post(QStringLiteral("user_findByUserId.action"), {{QStringLiteral("userId"), QStringLiteral("101")}});
    ASSERT_EQ(parents.value("status").toInt(), 1);
    ASSERT_EQ(parents.value("roleId").toInt(), 1);
    auto *card = new LQPersonalInfoViewController;
    card->setUserId(101);
    card->setIsTeacher(false);
    push(card);
    ASSERT_SOON(card->personInfoModel().has_value(), 5000);
    const auto pupils = parents.value("students").toArray();
    // Must hold before first() is used below, which may not be called on an empty array.
    ASSERT_FALSE(pupils.isEmpty());
    // No nickname was set for this card. The name, class and relation all come from the first
    // pupil in the reply.
    EXPECT_EQ(card->nameLabel()->text(), pupils.first().toObject().value("studentName").toString());
    EXPECT_EQ(card->rowValue(0), pupils.first().toObject().value("className").toString());
    EXPECT_EQ(card->rowValue(1), pupils.first().toObject().value("relation").toString());
    EXPECT_NE(card->personStrip(), nullptr);
    // Tapping the person's own button changes nothing.
    card->PersonButtonTap(0);
    EXPECT_EQ(card->nameLabel()->text(), pupils.first().toObject().value("studentName").toString());
}

// Static rules that need no window, server or signed-in user, hence a plain TEST.
TEST(PersonCardRules, AgeNumbersAndClassCirclePictures)
{
    // A fixed day keeps the expected ages from changing with the calendar.
    const QDate today(2026, 3, 1);
    // The age is the difference of the calendar years: 2026 − 2021 = 5, although the child has had
    // just four birthdays by 1 March. A difference of zero, a birth in the future and a text that
    // is no date all give an empty string.
    const struct { const char *birth; const char *age; } ages[] = {
        {"2021-12-31", "5岁"}, {"2026-01-01", ""}, {"not a date", ""}, {"", ""}, {"2030-01-01", ""}};
    for (const auto &a : ages) {
        SCOPED_TRACE(a.birth);
        EXPECT_EQ(LQPersonalInfoViewController::ageText(QString::fromUtf8(a.birth), today), QString::fromUtf8(a.age));
    }
    // Length and prefix both count: 138 and 177 pass with eleven digits, 154 and 120 are refused
    // at the same length, and 1381234567 is one digit short.
    const struct { const char *number; bool ok; } numbers[] = {
        {"13812345678", true}, {"15412345678", false}, {"12012345678", false}, {"1381234567", false}, {"17712345678", true}};
    for (const auto &n : numbers) {
        SCOPED_TRACE(n.number);
        EXPECT_EQ(LQPersonalInfoViewController::isCallableNumber(QString::fromUtf8(n.number)), n.ok);
    }
    EXPECT_EQ(LQPersonalInfoViewController::dashedNumber(QStringLiteral("13812345678")), QStringLiteral("138-1234-5678"));

    // Builds a post as JSON text, since the posts in the content array are strings that have to be
    // parsed once more.
    const auto picturePost = [](int count) {
        QJsonArray pictures;
        for (int i = 0; i < count; ++i)
            pictures.append(QJsonObject{{"image", QStringLiteral("upload/p%1.jpg").arg(i)},
                                        {"thumbnail_pic", QStringLiteral("upload/p%1_s.jpg").arg(i)}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"text", "t"}, {"pic_urls", pictures}}).toJson());
    };
    // A video post has one object in place of the picture list, and its thumbnail is the picture
    // to collect.
    const QString videoPost = QString::fromUtf8(QJsonDocument(QJsonObject{
        {"text", "v"}, {"video", QJsonObject{{"url", "http://v/"}, {"groupName", "g"}, {"fileId", "f"},
                                             {"thumbnail_pic", "upload/v.jpg"}}}}).toJson());
    // The number 42 is no post and has to be skipped without ending the walk. That leaves 3 + 0 +
    // 1 + 3 = 7 pictures, with the video's thumbnail at index 3, right after the first post's
    // three.
    const QJsonArray content{picturePost(3), 42, videoPost, picturePost(3)};
    const auto images = LQPersonalInfoViewController::classCircleImages(content);
    ASSERT_EQ(images.size(), 7);
    EXPECT_EQ(images.at(3), QStringLiteral("upload/v.jpg"));
    // Content that isn't an array gives an empty list.
    EXPECT_TRUE(LQPersonalInfoViewController::classCircleImages(QJsonValue(QStringLiteral("x"))).isEmpty());
}

TEST_F(ProfileScreensTest, ProfileEditorSavesOnceAndKeepsUnsavedEdits)
{
    signIn(kTeacher);
    // Made and loaded before it has its place, as a screen made ahead is:
    // its rows are first made at another width.
    auto *made = new LQEditorSelfInfoViewController;
    made->resize(120, 400);
    // Loads the rows while the view is still 120 wide, so the layout checks below fail if the rows
    // keep their first width.
    made->loadViewIfNeeded();
    auto *editor = push(made);
    const auto before = UserModel::restoreMyself();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(editor->nickTextField()->text(), before->nick);

    // The rows are laid out at the table's real width: the photo sits at
    // the right, clear of the "头像" caption, and the fields reach across.
    auto *table = editor->tableView();
    auto *photoCell = table->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0));
    ASSERT_NE(photoCell, nullptr);
    // The photo may lie deeper than the cell's direct children, so its corner is mapped into the
    // cell before it is compared with the table's width.
    const QRect photo(editor->headImageView()->mapTo(photoCell, QPoint(0, 0)), editor->headImageView()->size());
    EXPECT_EQ(photoCell->width(), table->width());
    // QRect::right() is the last column inside the rectangle, so one is added to get the outer
    // edge. On a table 375 wide that edge lies at 340.
    EXPECT_EQ(photo.right() + 1, table->width() - 15 - 20);
    EXPECT_GE(photo.left(), 15 + 70) << "the photo covers the caption";
    EXPECT_EQ(editor->nickTextField()->width(), table->width() - 105);

    // Coming back from another screen keeps what was typed.
    editor->nickTextField()->setText(QStringLiteral("陈老师"));
    // Covering the editor and uncovering it makes it appear a second time. Refilling the fields
    // from the stored user at that point would lose the typed name.
    push(new platform::ViewController);
    m_nav->popViewController(false);
    m_nav->finishTransition();
    EXPECT_EQ(editor->nickTextField()->text(), QStringLiteral("陈老师"));

    editor->chooseSex(1);
    // The seedling lies outside the basic Unicode plane: two code units in a QString and four
    // bytes in UTF-8. It shows that such text comes back whole after saving.
    editor->signTextView()->setPlainText(QStringLiteral("爱孩子的老师 🌱"));
    editor->saveItem()->trigger();
    // The item has to be disabled within the tap itself. Were it disabled later, the second tap
    // below could start another save.
    EXPECT_FALSE(editor->saveItem()->isEnabled());
    editor->saveItem()->trigger(); // a second tap sends nothing
    // The item is enabled again once the save has been answered, which makes it the signal to read
    // the toast.
    ASSERT_SOON(editor->saveItem()->isEnabled(), 5000);
    EXPECT_EQ(textOfToast(), LQEditorSelfInfoViewController::kSavedText);
    // Waited for separately, because the stored profile may follow the end of the save. The null
    // check comes first since restoreMyself() can return nothing.
    ASSERT_SOON(UserModel::restoreMyself() && UserModel::restoreMyself()->nick == QStringLiteral("陈老师"), 5000);
    const auto after = UserModel::restoreMyself();
    EXPECT_EQ(after->sex, QStringLiteral("女"));
    EXPECT_EQ(after->sign, QStringLiteral("爱孩子的老师 🌱"));
}

// The sex is picked on the phone's one-column wheel at the foot of the
// screen, not in a desktop pop-up menu, and the wheel goes with the editing.
TEST_F(ProfileScreensTest, TheSexFieldIsPickedOnAWheelThatGoesWithTheEditing)
{
    signIn(kTeacher);
    auto *editor = push(new LQEditorSelfInfoViewController);
    // A widget gets keyboard focus only in an active window, and the hasFocus() check below
    // depends on it.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto *sex = editor->sexTextFiled();
    // Kept to show that opening the wheel leaves the field's text as it was.
    const QString stored = sex->text();
    auto *wheel = editor->sexPicker();
    ASSERT_NE(wheel, nullptr);
    EXPECT_FALSE(wheel->isVisible());

    QTest::mouseClick(sex, Qt::LeftButton, {}, sex->rect().center());
    // A menu or combo box list would be the application's active popup, so null here rules out
    // both.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a desktop menu popped up";
    ASSERT_TRUE(wheel->isVisible());
    EXPECT_EQ(wheel->count(), 2);
    EXPECT_EQ(wheel->item(0)->text(), QStringLiteral("男"));
    EXPECT_EQ(wheel->item(1)->text(), QStringLiteral("女"));
    // Mapped into the editor's coordinates, as the wheel may lie inside another view.
    const QRect place(wheel->mapTo(editor, QPoint(0, 0)), wheel->size());
    // QRect::bottom() is top + height − 1, so a wheel that ends flush with the screen has its
    // bottom at height − 1.
    EXPECT_EQ(place.bottom(), editor->height() - 1) << "the wheel stands at the foot of the screen";
    EXPECT_EQ(place.width(), editor->width());
    EXPECT_EQ(sex->text(), stored) << "opening the wheel chooses nothing";

    // Item views take their mouse events on the viewport, and visualItemRect() is given in the
    // viewport's coordinates, so the click has to go there and not to the wheel.
    QTest::mouseClick(wheel->viewport(), Qt::LeftButton, {}, wheel->visualItemRect(wheel->item(1)).center());
    EXPECT_EQ(sex->text(), QStringLiteral("女"));
    EXPECT_TRUE(wheel->item(1)->isSelected()) << "the chosen row is marked";
    EXPECT_TRUE(wheel->isVisible()) << "turning the wheel keeps the field editing";

    // The nickname's keyboard takes the wheel's place.
    auto *nick = editor->nickTextField();
    QTest::mouseClick(nick, Qt::LeftButton, {}, nick->rect().center());
    EXPECT_TRUE(nick->hasFocus());
    EXPECT_FALSE(wheel->isVisible());

    // Tapping the sex row opens it again, with the choice kept.
    auto *cell = editor->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 1));
    ASSERT_NE(cell, nullptr);
    // A point near the row's left edge, away from the field, translated because the click is sent
    // to the table and not to the cell.
    QTest::mouseClick(editor->tableView(), Qt::LeftButton, {}, cell->mapTo(editor->tableView(), QPoint(40, 22)));
    EXPECT_TRUE(wheel->isVisible());
    EXPECT_TRUE(wheel->item(1)->isSelected());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A scanned text ends as a page with a title, as a plain address or as text to show, and each case
// states which of the three is left empty.
TEST(JoinScanner, ScannedTextsOpenSafely)
{
    // A join code holds just a relative path, so the expected addresses need a known base to be
    // completed with.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:9001/OrbitCampus"));
    // The join address carries the password as an MD5 hex digest, so the expected address is built
    // from the same digest.
    const QString md5 = platform::md5Hex(QStringLiteral("123456"));
    // A case expects either a url or a shown text, with the other empty. The relative join page is
    // completed and signed only with a login at hand and no parameter beyond classId; otherwise
    // the scanned text comes back unchanged, as it does for file addresses and for an http text
    // without a host.
    const struct {
        const char *name;
        QString text, login, password;
        QString url, title, shown;
    } cases[] = {
        {"join code signed", "pages/joinclass.jsp?classId=12", "13800000001", "123456",
         "http://127.0.0.1:9001/OrbitCampus/pages/joinclass.jsp?classId=12&userName=13800000001&password=" + md5,
         "加入班级", {}},
        {"join code without a login shows the text", "pages/joinclass.jsp?classId=12", "", "", {}, {},
         "pages/joinclass.jsp?classId=12"},
        {"join code with extra parameters is refused", "pages/joinclass.jsp?classId=12&userName=x", "13800000001",
         "123456", {}, {}, "pages/joinclass.jsp?classId=12&userName=x"},
        {"https address opens as it is", "https://example.org/a?b=1", "", "", "https://example.org/a?b=1", {}, {}},
        {"http without a host is text", "httpabc", "", "", {}, {}, "httpabc"},
        {"other scheme is text", "file:///etc/passwd", "", "", {}, {}, "file:///etc/passwd"},
        {"plain words", "你好", "", "", {}, {}, "你好"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = LQJoinViewController::resultForScannedText(c.text, c.login, c.password);
        // The fully encoded form compares the exact characters that would be sent, and an empty
        // QUrl turns into the empty string that the text cases expect.
        EXPECT_EQ(result.url.toString(QUrl::FullyEncoded), c.url);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.text, c.shown);
    }
    // The base belongs to the process, so it is emptied again for the tests that follow.
    ServiceConfig::setMainBase({});
}

// A scanner at the root of a phone window, with what it opens recorded.
struct ScannerWindow
{
    platform::PhoneWindow window;
    // Not deleted by this struct: the constructor passes it to the navigation controller at the
    // window's root.
    LQJoinViewController *const scanner = new LQJoinViewController;
    QList<LQJoinViewController::ScanResult> opened;

    ScannerWindow()
    {
        window.setRootViewController(new LQNavigationController(scanner));
        window.makeKeyAndVisible();
        // Records the results instead of opening them. The callback keeps this struct's address,
        // so the struct has to stay where it was made.
        scanner->setOpenResult([this](const LQJoinViewController::ScanResult &result) { opened.append(result); });
    }
};

// Reading a picture and scanning with the camera end in the same callback. A picture without a
// code raises an alert instead and opens nothing.
TEST(JoinScanner, PicturesWithCodesOpenEachCodeAndWithoutOneAlert)
{
    ScannerWindow shown;
    auto *scanner = shown.scanner;
    auto &opened = shown.opened;

    // The codes are both returned and opened before the call returns, so the list can be checked
    // at once.
    const auto codes = scanner->readPicture(platform::QRCode::encode(QStringLiteral("https://example.org/join"), 6));
    ASSERT_EQ(codes, QStringList{QStringLiteral("https://example.org/join")});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().url, QUrl(QStringLiteral("https://example.org/join")));

    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(scanner->readPicture(blank).isEmpty());
    ASSERT_NE(platform::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(platform::AlertView::visibleAlert()->title(), QStringLiteral("扫描结果"));
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(), QStringLiteral("未找到二维码"));
    platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    // Still the one result from the first picture: the blank one added nothing.
    EXPECT_EQ(opened.size(), 1);

    // The scan line sweeps down in 5-point steps and starts over at the top.
    ASSERT_TRUE(scanner->isReading());
    const int start = scanner->line()->y();
    // At least two steps of movement are asked for, with >= because polling may miss a single
    // position.
    ASSERT_SOON(scanner->line()->y() >= start + 10, 2000);
    ASSERT_SOON(scanner->line()->y() == LQJoinViewController::kWindowTop, 5000);
}

// While scanning, the bar is a translucent black band over the viewfinder,
// not the app's green; leaving the scanner, by its back item or by the
// stack, gives the bar its green back.
TEST(JoinScanner, TheBarIsTranslucentBlackWhileScanning)
{
    // Both ways out have to restore the bar, so the whole scene is built anew for each.
    for (const bool byBackItem : {true, false}) {
        SCOPED_TRACE(byBackItem ? "back item" : "popped");
        platform::PhoneWindow window;
        auto *nav = new LQNavigationController(new CommonViewController);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        auto *bar = nav->navigationBar();
        const QColor green = ScreenLook::barTint();
        ASSERT_EQ(bar->barTintColor(), green);
        auto *scanner = new LQJoinViewController;
        nav->pushViewController(scanner, false);
        nav->finishTransition();
        // A black veil over what lies below: grey over the bar's own white.
        const QColor band = bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() / 2);
        // Equal red, green and blue mean grey, so no green tint shows through. Black at alpha 77
        // over white gives 255 − 77 = 178, under the limit of 200.
        EXPECT_EQ(band.red(), band.green()) << band.name().toStdString();
        EXPECT_EQ(band.blue(), band.green()) << band.name().toStdString();
        EXPECT_LT(band.green(), 200) << band.name().toStdString();
        ASSERT_FALSE(bar->backgroundImage().isNull());
        // An opacity of 0.3 is 76.5 of 255, rounded up to 77.
        EXPECT_EQ(bar->backgroundImage().pixelColor(0, 0).alpha(), 77);
        // rgb() also carries the alpha byte. The mask drops it, so the colour alone is compared
        // with black.
        EXPECT_EQ(bar->backgroundImage().pixelColor(0, 0).rgb() & 0xffffff, 0u);
        if (byBackItem)
            scanner->goBack();
        else
            nav->popViewController(false);
        nav->finishTransition();
        // The veil has to be removed as well as the tint kept, since the image would still cover
        // the green.
        EXPECT_TRUE(bar->backgroundImage().isNull());
        EXPECT_EQ(bar->barTintColor(), green);
        // Samples the bar as painted, because the properties alone don't prove what appears on
        // screen.
        EXPECT_GT(bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() / 2).green(), 100);
    }
}

// Where the machine has a camera its frames are read live; here a source
// hands out a screen-sized frame with a code drawn in it. Only a code that
// shows through the scan window is read; a read stops the camera, and
// leaving the library reader without a picture starts it again.
TEST(JoinScanner, CameraFramesAreReadLiveThroughTheScanWindow)
{
    const QString text = QStringLiteral("https://example.org/live");
    const QImage code = platform::QRCode::encode(text, 4);
    ASSERT_FALSE(code.isNull());
    // The code is drawn 10 points in from the window's corner, so it needs 10 points of room on
    // the far side as well. A wider one could be cut off and fail for the wrong reason.
    ASSERT_LT(code.width(), LQJoinViewController::kWindowSide - 20);
    // The frame has the size of the screen, so a point in the frame is the same point in the
    // viewfinder.
    const QSize screen = platform::PhoneWindow::kDefaultSize;
    const struct { const char *name; QPoint at; bool read; } cases[] = {
        {"in the window", {(screen.width() - LQJoinViewController::kWindowSide) / 2 + 10, LQJoinViewController::kWindowTop + 10}, true},
        {"above the window", {10, 10}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage frame(screen, QImage::Format_RGB32);
        frame.fill(Qt::white);
        // The painter is a temporary and ends with this statement, so the frame is finished before
        // the camera source takes it.
        QPainter(&frame).drawImage(c.at, code);
        platform::ImageCameraSource camera(frame);
        // Installed before the scanner is made, so the scanner finds a camera when it appears. The
        // source is local to the round, which is why both ways out of the loop body uninstall it.
        platform::CameraCaptureSource::install(&camera);
        ScannerWindow shown;
        auto *scanner = shown.scanner;
        const auto &opened = shown.opened;
        EXPECT_FALSE(scanner->line()->image().isNull()) << "the scan line's picture";
        ASSERT_TRUE(scanner->isCameraReading());
        // The line shows: its middle is bright green, whatever lies under it.
        const QImage shot = scanner->grab().toImage();
        // geometry() is in logical points while the grabbed image is in device pixels, so the
        // point is scaled by the ratio: at ratio 2, (100, 200) becomes (200, 400).
        const QColor middle = shot.pixelColor(scanner->line()->geometry().center() * shot.devicePixelRatio());
        EXPECT_GT(middle.green(), 200) << middle.name().toStdString();
        EXPECT_LT(middle.red(), 120) << middle.name().toStdString();
        EXPECT_LT(middle.blue(), 120) << middle.name().toStdString();

        if (!c.read) {
            // Four captures show that frames really were taken. An empty result straight away
            // would prove nothing.
            ASSERT_SOON(camera.captures() >= 4, 5000);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(scanner->isCameraReading());
            platform::CameraCaptureSource::install(nullptr);
            continue;
        }
        ASSERT_SOON(opened.size() == 1, 5000);
        EXPECT_EQ(opened.first().url, QUrl(text));
        EXPECT_FALSE(scanner->isReading());
        EXPECT_FALSE(scanner->isCameraReading());
        const int captures = camera.captures();
        // Three frame intervals would give a running camera time for further captures, so an
        // unchanged count means that it has stopped.
        QTest::qWait(3 * LQJoinViewController::kFrameIntervalMs);
        EXPECT_EQ(camera.captures(), captures) << "the camera stays stopped after a read";

        // "相册", then the library's cancel item: reading starts again.
        scanner->navigationItem()->rightBarButtonItem()->trigger();
        // The library is now the window's top controller. The cast gives null if some other screen
        // was opened.
        auto *picker = qobject_cast<BaseImagePickerController *>(shown.window.topViewController());
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->topViewController(), nullptr);
        auto *cancel = picker->topViewController()->navigationItem()->rightBarButtonItem();
        ASSERT_NE(cancel, nullptr);
        cancel->trigger();
        EXPECT_TRUE(scanner->isReading());
        EXPECT_TRUE(scanner->isCameraReading());
        // The same frame still lies before the camera, so a second result shows that frames are
        // being read again and not just that the flags are set.
        ASSERT_SOON(opened.size() == 2, 5000);
        platform::CameraCaptureSource::install(nullptr);
    }
}

// The frame is scaled to fill the view and centred, and the scan window is then carried back from
// view points to frame pixels.
TEST(JoinScanner, ScanWindowInAFrameFollowsTheViewfindersFill)
{
    // At equal sizes the window's left is (375 − 200) / 2 = 87 in whole points. A double-sized
    // frame doubles each number: 174, 370, 400, 400. The 1335-wide frame loses (1335 − 375) / 2 =
    // 480 on each side, so the left becomes 480 + 87 = 567. An empty frame gives an empty
    // rectangle.
    const struct { QSize frame, view; QRect window; } cases[] = {
        {{375, 667}, {375, 667}, {87, 185, 200, 200}},
        // A frame twice the screen: the window twice as large.
        {{750, 1334}, {375, 667}, {174, 370, 400, 400}},
        // A wide frame fills the height and is cut at the sides.
        {{1335, 667}, {375, 667}, {567, 185, 200, 200}},
        {{0, 0}, {375, 667}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LQJoinViewController::scanWindowInFrame(c.frame, c.view), c.window) << c.frame.width();
}

TEST_F(ProfileScreensTest, JoinCodeFromAPictureJoinsTheClassAndAForeignCodeIsRefused)
{
    signIn(QStringLiteral("13800000002")); // teaches 中一班 only
    // The join address needs a login and password, which readPicture() isn't passed, so both are
    // stored before the first code is read.
    Preference::defaultPreference().setOrbitCampusUserId(QStringLiteral("13800000002"));
    Preference::defaultPreference().setOrbitCampusPassword(kPassword);
    auto *scanner = push(new LQJoinViewController);
    QList<LQJoinViewController::ScanResult> opened;
    scanner->setOpenResult([&](const LQJoinViewController::ScanResult &result) { opened.append(result); });

    // Turns the asynchronous request into a plain return value by running the event loop until the
    // reply is in. EXPECT_TRUE is used because the ASSERT macros can't stand in a function that
    // returns a value.
    const auto pageText = [](const QUrl &url) {
        QString body;
        bool done = false;
        QObject context;
        platform::HttpClient::shared().get(url, &context, [&](const platform::HttpResponse &response) {
            body = QString::fromUtf8(response.body);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return body;
    };
    // Both codes are well formed and open a page. The server decides about the class, so the two
    // cases differ in the text of that page.
    const struct { const char *name; const char *code; const char *page; } cases[] = {
        {"a class of the school", "pages/joinclass.jsp?classId=1", "等待园长审核"},
        {"no such class", "pages/joinclass.jsp?classId=999", "班级不存在"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied in each round, so the size of 1 below counts this code alone.
        opened.clear();
        scanner->readPicture(platform::QRCode::encode(QString::fromUtf8(c.code), 6));
        ASSERT_EQ(opened.size(), 1);
        ASSERT_TRUE(opened.first().isPage());
        EXPECT_EQ(opened.first().title, QStringLiteral("加入班级"));
        EXPECT_TRUE(pageText(opened.first().url).contains(QString::fromUtf8(c.page)));
    }
}

// One upload has three effects to check: the announcement, the picture it carries and the new path
// in the stored profile.
TEST_F(ProfileScreensTest, NewHeadPhotoIsUploadedStoredAndAnnounced)
{
    signIn(kTeacher);
    auto *editor = push(new LQEditorSelfInfoViewController);
    const auto before = UserModel::restoreMyself();
    ASSERT_TRUE(before.has_value());
    // An empty map stands for "not announced yet", so the first notification with content ends the
    // wait.
    QVariantMap announced;
    QObject observer;
    // Registered before the upload starts, so the announcement can't be missed.
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, LQEditorSelfInfoViewController::kHeadImageChangeNotification,
        [&](const platform::Notification &notification) { announced = notification.userInfo; });
    QImage picture(320, 320, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    editor->uploadPhoto(picture);
    ASSERT_SOON(!announced.isEmpty(), 8000);
    EXPECT_EQ(announced.value(QStringLiteral("imageKey")).value<QImage>().size(), picture.size());
    // Read without another wait: the new path has to be stored by the time the change is
    // announced.
    const auto after = UserModel::restoreMyself();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after->picturePath, before->picturePath);
}

// The me tab inside the real shell: "退出登录" signs out at once and the
// login screen takes the window.
TEST(MeTabInTheShell, LogoutLeavesTheLoginScreenAndNoUser)
{
    // This test launches the whole application instead of using the fixture, so it starts its own
    // emulator and sets both addresses before the launch.
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error)) << error.toStdString();
    ServiceConfig::setMainBase(emulator.mainBase());
    ServiceConfig::setLiveBase(emulator.liveBase());
    // Fixes the network state, so the result doesn't depend on the connection of the machine that
    // runs the test.
    platform::Reachability::shared().setStatusForTesting(platform::Reachability::Status::ViaWiFi);
    // The screens and the sign-in are registered before the launch, so the shell has them when it
    // starts.
    registerProfileScreens();
    installAccountSignIn();
    AppStartup::Options options;
    options.screen = platform::PhoneWindow::kDefaultSize;
    auto *delegate = AppStartup::launch(options);
    ASSERT_NE(delegate, nullptr);

    bool signedIn = false;
    // An empty optional means success. The flag is raised either way, so a refused sign-in shows
    // up as a failed expectation and not as a timeout.
    ShellSignIn::signIn(SignedInEmulatorTest::kTeacher, SignedInEmulatorTest::kPassword, [&](const std::optional<QString> &failure) {
        EXPECT_FALSE(failure.has_value());
        signedIn = true;
    });
    ASSERT_SOON(signedIn, 10000);
    // The stored user and the switch to the tab bar may each come after the sign-in callback, so
    // both are waited for before a tab is chosen.
    ASSERT_SOON(UserModel::isExistMyself(), 5000);
    auto *tabs = delegate->mainViewController();
    ASSERT_SOON(delegate->window()->rootViewController() == tabs, 5000);
    // The me tab is the fifth, counted from 0, and lies inside a navigation controller of its own.
    tabs->setSelectedIndex(4);
    auto *navigation = qobject_cast<platform::NavigationController *>(tabs->selectedViewController());
    ASSERT_NE(navigation, nullptr);
    auto *meTab = qobject_cast<ProfileViewController *>(navigation->topViewController());
    ASSERT_NE(meTab, nullptr);

    // A QPointer turns null when its object is destroyed, so the end of the tab can be observed.
    // The raw meTab mustn't be used after that.
    QPointer<ProfileViewController> watched(meTab);
    meTab->logoutButton()->click();
    // The window's root changes within the click itself, while the old tab bar may be destroyed
    // later, which is why the next check waits.
    EXPECT_NE(delegate->window()->rootViewController(), tabs);
    ASSERT_SOON(watched.isNull(), 5000); // the tab bar and its tabs are gone
    EXPECT_FALSE(UserModel::isExistMyself());
    // The HUD and the addresses outlive the test, so they are cleared for whatever runs next in
    // the same process.
    platform::StatusHUD::dismiss();
    ServiceConfig::setMainBase({});
    ServiceConfig::setLiveBase({});
}
