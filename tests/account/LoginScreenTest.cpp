/*
 * Drives the sign-in screen through its widgets against an emulated server, then checks toasts,
 * status text, the defaults store, the keychain and the screen in front. For the plain cases, fill
 * types into the fields and the base fixture's signIn runs a whole sign-in. Admin requests prepare
 * a server refusal before the click that is to meet it. KeyringLoginTest puts a private session
 * bus and sandbox in place before the app is set up, and uses a child process when other cases are
 * selected too. Effects of replies are awaited, while local checks are read right after the click.
 */
#include "AccountFixture.h"

#include "account/LQLoginWithCheckCodeVC.h"
#include "account/LQNewLoginViewController.h"
#include "EmulatorClient.h"
#include "app/ShellConfig.h"
#include "app/StartAdvertInforModel.h"
#include "notices/LQGetInformNum.h"
#include "camera/LQVyrSDKWrapper.h"
#include "platform/ui/AlertView.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/ClassModel.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "support/PrivateKeyring.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

class LoginScreenTest : public AccountFixture
{
protected:
    // Looked up afresh at each call, since a sign-out or a new start can put another sign-in
    // screen in front. Null while a different screen is there.
    LQNewLoginViewController *login() const { return frontAs<LQNewLoginViewController>(); }

    // Clears first because the screen can come up prefilled with a stored phone and password.
    void fill(const QString &phone, const QString &password)
    {
        login()->phoneTextField()->clear();
        login()->pasTextField()->clear();
        type(login()->phoneTextField(), phone);
        type(login()->pasTextField(), password);
    }
};

} // namespace

// The full-width case has 11 characters, ten ASCII digits and U+FF11, so neither a length check
// nor a Unicode digit test would refuse it. The blank case holds 11 digits in 12 characters, so
// blanks must not be dropped before counting.
TEST_F(LoginScreenTest, InputChecksStopBeforeSending)
{
    const struct
    {
        const char *name;
        QString phone;
        QString password;
        const char *message;
    } cases[] = {
        {"both empty", {}, {}, "手机号码和密码不能为空."},
        {"empty password", kTeacher, {}, "手机号码和密码不能为空."},
        {"ten digits", QStringLiteral("1380000000"), kPassword, "手机号码格式不正确."},
        {"twelve digits", QStringLiteral("138000000012"), kPassword, "手机号码格式不正确."},
        {"full-width digit", QStringLiteral("1380000000１"), kPassword, "手机号码格式不正确."},
        {"a blank", QStringLiteral("1380000 0001"), kPassword, "手机号码格式不正确."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        login()->phoneTextField()->setText(c.phone);
        login()->pasTextField()->setText(c.password);
        click(login()->loginBtn());
        // Read without waiting: the check is local and has to answer within the click itself.
        EXPECT_EQ(toastText(), QString::fromUtf8(c.message));
        EXPECT_FALSE(progressShows(login())) << "nothing was sent";
        // Takes the toast away so that the next case can't pass on this one's text; several
        // neighbouring cases expect the same message.
        platform::ProgressHUD::hideAllHUDsForView(login(), false);
    }
}

TEST_F(LoginScreenTest, WrongPasswordShowsTheStatusMessageAndKeepsTheFields)
{
    fill(kTeacher, QStringLiteral("654321"));
    // Return in the password field has to sign in just as the button does.
    QTest::keyClick(login()->pasTextField(), Qt::Key_Return);
    ASSERT_SOON(!statusText().isEmpty(), 5000);
    EXPECT_EQ(statusText(), OCServiceStatusCode::descriptionWithCode(-4));
    EXPECT_EQ(login()->phoneTextField()->text(), kTeacher);
    EXPECT_EQ(login()->pasTextField()->text(), QStringLiteral("654321"));
    // The name is stored by a successful sign-in, so a refused one must leave the key absent, not
    // merely empty.
    EXPECT_FALSE(defaults().contains(Preference::kLoginUserNameKey));
}

TEST_F(LoginScreenTest, PasswordIsMaskedWithAShowToggle)
{
    auto *field = login()->pasTextField();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // The toggle is an action inside the line edit and is found by its object name, so renaming
    // that object breaks this lookup.
    auto *toggle = field->findChild<QAction *>(QStringLiteral("revealPassword"));
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    toggle->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
}

TEST_F(LoginScreenTest, SuccessStoresTheSignInAndRunsTheFollowUpsInOrder)
{
    QStringList posted;
    QObject observer;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Watches three notifications with one list, so the list shows their order relative to each
    // other and not just that each was posted.
    for (const auto &name : {AppDelegate::kClassChangeNotification,
                             AppDelegate::kLoginChangeNotification,
                             LQNewLoginViewController::kUserLoginNotification}) {
        center.addObserver(&observer, name, [&posted](const platform::Notification &n) {
            QString entry = n.name;
            // Writes the payload into the entry: a class list gives "(classes)", another valid
            // value its text, such as "(true)", and no payload the bare name. That tells the early
            // class change from the later one carrying the fetched list.
            if (n.object.canConvert<QList<ClassModel>>())
                entry += QStringLiteral("(classes)");
            else if (n.object.isValid())
                entry += QStringLiteral("(%1)").arg(n.object.toString());
            posted << entry;
        });
    }
    // Planted so that the wait further down can tell a class id written by this sign-in from one
    // that was there before.
    defaults().setString(AppDelegate::kClassIdKey, QStringLiteral("stale"));

    signIn(kTeacher, kPassword);
    // A fatal assertion inside a helper returns from the helper alone, so the case has to ask for
    // it and stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    // Further entries may already have arrived from the fetches, so at least three are required
    // and the first three compared.
    ASSERT_GE(posted.size(), 3);
    // The first class change comes without a list because the classes are not fetched yet; it
    // precedes the login change, and the user login notification comes last.
    EXPECT_EQ(posted.mid(0, 3), (QStringList{QStringLiteral("orbitcamps.class.change"),
                                             QStringLiteral("orbitcamps.login.change(true)"),
                                             QStringLiteral("user.login.notif(true)")}));
    EXPECT_EQ(statusText(), LQNewLoginViewController::kLoggedIn);
    EXPECT_EQ(defaults().string(Preference::kLoginUserNameKey), kTeacher);
    EXPECT_FALSE(defaults().string(Preference::kUserIdKey).isEmpty());
    EXPECT_EQ(defaults().string(AppDelegate::kIsDirectorKey), QStringLiteral("N"));
    EXPECT_EQ(platform::Keychain::password(Preference::kLoginServiceName, kTeacher), kPassword);
    EXPECT_EQ(Preference::defaultPreference().orbitCampusPassword(), kPassword);

    // The fetches land later, in any order.
    ASSERT_SOON(posted.contains(QStringLiteral("orbitcamps.class.change(classes)")), 5000);
    // The id may be written after the notification is seen, hence a second wait. The check for
    // emptiness follows because an erased id would also differ from "stale".
    EXPECT_SOON(defaults().string(AppDelegate::kClassIdKey) != QStringLiteral("stale"), 5000);
    EXPECT_FALSE(defaults().string(AppDelegate::kClassIdKey).isEmpty());
    EXPECT_SOON(!defaults().string(AppDelegate::kSchoolIdKey).isEmpty(), 5000);
    EXPECT_SOON(!defaults().string(AppDelegate::kRepiceTypeKey).isEmpty(), 5000);
}

TEST_F(LoginScreenTest, FailedClassFetchLeavesTheNoClassMark)
{
    // Has to be set before signing in, because the class fetch follows a successful sign-in by
    // itself.
    ASSERT_TRUE(admin("/admin/inject?action=teacher_findClassByUserId.action&status=-1"));
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_SOON(defaults().string(AppDelegate::kClassIdKey) == LQNewLoginViewController::kNoClassId, 5000);
}

TEST_F(LoginScreenTest, NewDeviceIsConfirmedBySmsThenSignsIn)
{
    // Ties the account to a different device, so the right password alone leads to the SMS check
    // instead of the home.
    bindOtherDevice(kTeacher, kPassword);
    fill(kTeacher, kPassword);
    click(login()->loginBtn());
    ASSERT_SOON(frontAs<LQLoginWithCheckCodeVC>() != nullptr, 5000);
    auto *check = frontAs<LQLoginWithCheckCodeVC>();
    EXPECT_EQ(check->userNameField()->text(), kTeacher);
    // The heading may be in either of two properties; the one that is filled counts.
    EXPECT_EQ(check->title().isEmpty() ? check->titleMessage() : check->title(), LQLoginWithCheckCodeVC::kTitle);

    // Done with no code, before any edit.
    click(check->doneButton());
    EXPECT_EQ(toastText(), LQLoginWithCheckCodeVC::kEmptyCode);

    click(check->checkCodeButton());
    // The countdown starts with the click, before the server has answered, which is why the button
    // is checked without waiting.
    EXPECT_FALSE(check->checkCodeButton()->isEnabled());
    EXPECT_EQ(check->checkCodeButton()->text(), QStringLiteral("60"));
    ASSERT_SOON(statusText() == QStringLiteral("成功"), 5000);
    EXPECT_FALSE(check->checkCodeButton()->isEnabled()) << "a sent code keeps the countdown";

    type(check->checkCodeField(), QStringLiteral("000000"));
    click(check->doneButton());
    ASSERT_SOON(statusText() == QStringLiteral("验证码错误"), 5000);
    EXPECT_EQ(front(), check) << "a wrong code keeps the screen";

    // Reads the code the emulator sent to this phone, so it has to come after the successful send
    // above.
    const auto code = smsCode(kTeacher);
    ASSERT_FALSE(code.isEmpty());
    check->checkCodeField()->clear();
    type(check->checkCodeField(), code);
    click(check->doneButton());
    // The sign-in screen stays the window's root while the check screen is in front, so a root of
    // another type means the sign-in went through.
    ASSERT_SOON(!qobject_cast<LQNewLoginViewController *>(m_window->rootViewController()), 8000);
    EXPECT_EQ(defaults().string(Preference::kLoginUserNameKey), kTeacher);
    // The session of the first reply counts now: a signed-in action answers.
    EXPECT_SOON(!defaults().string(AppDelegate::kSchoolIdKey).isEmpty(), 5000);
}

TEST_F(LoginScreenTest, LeavingTheCheckCancelsOnceAndHidesTheProgress)
{
    bindOtherDevice(kTeacher, kPassword);
    fill(kTeacher, kPassword);
    click(login()->loginBtn());
    ASSERT_SOON(frontAs<LQLoginWithCheckCodeVC>() != nullptr, 5000);
    // Taken from the window and not from login(), which looks at the front screen, and that is the
    // check screen now.
    auto *screen = qobject_cast<LQNewLoginViewController *>(m_window->rootViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(progressShows(screen)) << "the progress stays while verifying";
    // The first reply is kept while the code is being checked; -410 is the status that led to the
    // check screen.
    EXPECT_EQ(screen->loginResultInfo().value(QStringLiteral("status")).toInt(), -410);

    frontAs<LQLoginWithCheckCodeVC>()->goBack();
    // Compared by address: going back must uncover the same sign-in screen, not build a new one.
    ASSERT_SOON(front() == screen, 5000);
    EXPECT_SOON(!progressShows(screen), 3000);
    EXPECT_FALSE(defaults().contains(Preference::kLoginUserNameKey));
}

TEST_F(LoginScreenTest, CountdownComesBackAndTheServerLimitsStopIt)
{
    bindOtherDevice(kTeacher, kPassword);
    fill(kTeacher, kPassword);
    click(login()->loginBtn());
    ASSERT_SOON(frontAs<LQLoginWithCheckCodeVC>() != nullptr, 5000);
    auto *check = frontAs<LQLoginWithCheckCodeVC>();
    QDateTime now = QDateTime::currentDateTime();
    // The screen reads its time through this reference, so the case moves the clock by changing
    // now and then calls timerAction itself instead of waiting a minute.
    check->setClock([&now] { return now; });

    click(check->checkCodeButton());
    ASSERT_SOON(statusText() == QStringLiteral("成功"), 5000);
    // The countdown runs for 60 s: at 59 s one second is left and the button stays disabled, and
    // at 60 s it is enabled with its first title back.
    now = now.addSecs(59);
    check->timerAction();
    EXPECT_EQ(check->checkCodeButton()->text(), QStringLiteral("剩余1秒"));
    EXPECT_FALSE(check->checkCodeButton()->isEnabled());
    now = now.addSecs(1);
    check->timerAction();
    EXPECT_TRUE(check->checkCodeButton()->isEnabled());
    EXPECT_EQ(check->checkCodeButton()->text(), LQLoginWithCheckCodeVC::kSendTitle);

    // One send an hour: the second is refused and the button is usable at once.
    ASSERT_TRUE(admin("/admin/setting?key=sms.hourlyLimit&value=1"));
    // Removes the earlier status text, so the wait below can't end on a message from the send
    // before.
    platform::StatusHUD::dismiss();
    click(check->checkCodeButton());
    ASSERT_SOON(statusText() == QStringLiteral("短信下发超过限制次数"), 5000);
    EXPECT_TRUE(check->checkCodeButton()->isEnabled());
    EXPECT_EQ(check->checkCodeButton()->text(), LQLoginWithCheckCodeVC::kSendTitle);

    // The hourly limit goes up before the daily one comes down, so the one send already counted
    // can run into the daily limit alone. The same is done for the balance below.
    ASSERT_TRUE(admin("/admin/setting?key=sms.hourlyLimit&value=100"));
    ASSERT_TRUE(admin("/admin/setting?key=sms.dailyLimit&value=1"));
    platform::StatusHUD::dismiss();
    click(check->checkCodeButton());
    ASSERT_SOON(statusText() == QStringLiteral("短信下发超过当日发送限制"), 5000);

    ASSERT_TRUE(admin("/admin/setting?key=sms.dailyLimit&value=100"));
    ASSERT_TRUE(admin("/admin/setting?key=sms.balance&value=0"));
    platform::StatusHUD::dismiss();
    click(check->checkCodeButton());
    ASSERT_SOON(statusText() == QStringLiteral("短信通道余额不足"), 5000);
}

TEST_F(LoginScreenTest, SecondDoneWhileVerifyingIsRefused)
{
    bindOtherDevice(kTeacher, kPassword);
    fill(kTeacher, kPassword);
    click(login()->loginBtn());
    ASSERT_SOON(frontAs<LQLoginWithCheckCodeVC>() != nullptr, 5000);
    auto *check = frontAs<LQLoginWithCheckCodeVC>();
    type(check->checkCodeField(), QStringLiteral("111111"));
    // Called twice in a row without returning to the event loop, so the first reply can't be
    // handled before the second call.
    check->doneButtonAction();
    check->doneButtonAction();
    EXPECT_EQ(toastText(), LQLoginWithCheckCodeVC::kTooFast);
    // The refused second call must not disturb the first: its reply still arrives and reports the
    // wrong code.
    ASSERT_SOON(statusText() == QStringLiteral("验证码错误"), 5000);
}

TEST_F(LoginScreenTest, SameUserKeepsTheStoredIdAndPrefillsTheNextSignIn)
{
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    const auto userId = defaults().string(Preference::kUserIdKey);
    showLoginScreen();
    EXPECT_EQ(login()->phoneTextField()->text(), kTeacher);
    EXPECT_EQ(login()->pasTextField()->text(), kPassword);
    // Shown, not selected: nothing has the keyboard until the teacher taps a field.
    ASSERT_SOON(login()->phoneTextField()->window()->isActiveWindow(), 3000);
    // Lets focus events that came with the activation take effect before the fields are looked at.
    QApplication::processEvents();
    EXPECT_FALSE(login()->phoneTextField()->hasSelectedText());
    EXPECT_FALSE(login()->phoneTextField()->hasFocus());
    // Signs in with the prefilled values as they stand, which proves that they are usable and not
    // just displayed.
    click(login()->loginBtn());
    ASSERT_SOON(!qobject_cast<LQNewLoginViewController *>(m_window->rootViewController()), 8000);
    EXPECT_EQ(defaults().string(Preference::kUserIdKey), userId);
}

TEST_F(LoginScreenTest, CameraCloudFailureKeepsTheSignInAndExplains)
{
    auto *wrapper = LQVyrSDKWrapper::shareInstance();
    // Works on a copy, so nothing changes until setSettings hands it back. That has to happen
    // before the sign-in, which leads to the camera connection.
    auto settings = wrapper->settings();
    settings.port = 1; // nothing listens there
    wrapper->setSettings(settings);
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    // The home is reached before the camera cloud has failed, so the alert gets a wait of its own
    // after signIn.
    ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, 15000);
    auto *alert = platform::AlertView::visibleAlert();
    EXPECT_EQ(alert->title(), LQNewLoginViewController::kVideoAlertTitle);
    EXPECT_FALSE(alert->message().isEmpty()) << "the camera cloud's own reason";
    EXPECT_EQ(statusText(), LQNewLoginViewController::kVideoServerDown);
    EXPECT_FALSE(qobject_cast<LQNewLoginViewController *>(m_window->rootViewController())) << "still signed in";
}

TEST_F(LoginScreenTest, TeacherWithoutClassesInheritsNoEarlierClass)
{
    // A new teacher of a new kindergarten teaches no class yet.
    const std::string phone = "13912340009";
    // Registers the teacher outside the app. The three requests build on each other: a code is
    // sent, the code is confirmed, then the account is made, so each status is asserted before
    // going on.
    EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    ASSERT_EQ(client.post("user_getUserCheckCode.action", {{"userName", phone}, {"type", "1"}, {"roleType", "4"}}).status(), 1);
    ASSERT_EQ(client.post("user_isUserCheckCodeCorrect.action",
                          {{"userName", phone}, {"checkCode", smsCode(QString::fromStdString(phone)).toStdString()}})
                  .status(),
              1);
    // The server is given the MD5 hex of the password, while the screen below takes the plain text
    // "abcdef".
    ASSERT_EQ(client.post("user_register.action", {{"userName", phone}, {"password", md5Hex("abcdef")}, {"roleType", "4"},
                                                   {"nick", "new"}, {"schoolName", "无班级幼儿园"}})
                  .status(),
              1);
    // Plays the class id of an earlier user of the device. With no class to overwrite it, the
    // sign-in has to clear or replace it by itself.
    defaults().setString(AppDelegate::kClassIdKey, QStringLiteral("4242"));
    signIn(QString::fromStdString(phone), QStringLiteral("abcdef"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_SOON(defaults().string(AppDelegate::kClassIdKey) != QStringLiteral("4242"), 5000)
        << "another teacher's class stays behind";
}

TEST_F(LoginScreenTest, FirstSignInOnADeviceFetchesTheAdvertOfItsUser)
{
    // Makes sure no advert is stored beforehand; otherwise the wait at the end would succeed at
    // once and prove nothing.
    ASSERT_FALSE(StartAdvertInforModel::isExistStartAdvert());
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    // The profile arrives first, then the advert is asked for this user's school.
    EXPECT_SOON(StartAdvertInforModel::isExistStartAdvert(), 8000);
}

TEST_F(LoginScreenTest, SignOutComesBackToThisScreenWithoutThePassword)
{
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    m_delegate->logoutService();
    ASSERT_SOON(qobject_cast<LQNewLoginViewController *>(m_window->rootViewController()) != nullptr, 5000);
    auto *screen = qobject_cast<LQNewLoginViewController *>(m_window->rootViewController());
    // Makes sure the view is built before its fields are read, since being the window's root
    // doesn't by itself prove that.
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->phoneTextField()->text(), kTeacher);
    EXPECT_TRUE(screen->pasTextField()->text().isEmpty());
}

TEST_F(LoginScreenTest, UnreadCountersResetOnlyForAnotherUser)
{
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    // Two calls with different arguments make a total of 2, which shows that the total counts the
    // calls and isn't the sum 7 + 1.
    LQGetInformNum::setInformNumWith(QStringLiteral("7"));
    LQGetInformNum::setInformNumWith(QStringLiteral("1"));
    ASSERT_EQ(LQGetInformNum::getAllInformNum(), 2);

    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 2) << "the same user keeps the counters";

    // A different account is what resets the counters; the sign-in before it, by the same teacher,
    // left them at 2.
    signIn(kDirector, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(LQGetInformNum::getAllInformNum(), 0);
    EXPECT_EQ(defaults().string(AppDelegate::kIsDirectorKey), QStringLiteral("Y"));
}

TEST_F(LoginScreenTest, TheLogoNamesTheAppAsTheTabAndEveryOtherScreenDo)
{
    // Resources linked in from a static library aren't registered by themselves, so the file
    // lookup below could fail without this.
    Q_INIT_RESOURCE(account);
    for (const char *name : {"login_newLogo", "login_newLogo6"}) {
        SCOPED_TRACE(name);
        QFile logo(QStringLiteral(":/images/%1.svg").arg(QLatin1String(name)));
        ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
        const auto drawing = QString::fromUtf8(logo.readAll());
        // The angle brackets make it the whole text of an SVG element, so a longer name that
        // merely contains these characters doesn't match.
        EXPECT_TRUE(drawing.contains(QStringLiteral(">云苑<")));
        EXPECT_FALSE(drawing.contains(QStringLiteral("云校园")));
    }
}

namespace {

// A keyring on a private session bus met by the app as the desktop's own.
class KeyringLoginTest : public LoginScreenTest
{
protected:
    explicit KeyringLoginTest(PrivateKeyring::Start how)
        : m_how(how)
    {
    }

    // Before the app first looks at its keychain.
    virtual void prepareKeyring() {}

    // The order matters: private bus, own sandbox, prepareKeyring, then the base set-up that
    // brings up the app. If the preparation fails, the base set-up is left out.
    void SetUp() override
    {
        // A process meets one session bus: the bus library fixes the
        // session bus's address when the process first meets any bus (the
        // network monitor meets the system bus on the first request), and
        // the secret service client keeps the connection it first made. A
        // case run among others therefore runs in a process of its own,
        // which meets this case's private bus first, with every check.
        if (testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
            // The child gets a filter naming one case, so its count is 1 and it takes the path
            // below instead of starting yet another process.
            runInAProcessOfItsOwn();
            // The skip inside the helper ends the helper alone, so this return keeps the rest of
            // the set-up from running here.
            return;
        }
        QString why;
        if (!m_home.isValid() || !m_keyring.start(m_how, &why))
            GTEST_SKIP() << why.toStdString();
        // A sandbox of its own makes the keychain look at the bus afresh.
        m_previousRoot = platform::Sandbox::root();
        platform::Sandbox::setRoot(m_home.path());
        prepareKeyring();
        if (!HasFatalFailure())
            LoginScreenTest::SetUp();
    }

    void TearDown() override
    {
        // The case ran in the child, so this process has neither an app nor a bus to take down.
        if (m_ranApart)
            return;
        // The app goes first because it is a client of the bus that is stopped next.
        LoginScreenTest::TearDown();
        // No process of the private bus outlives the test.
        QString why;
        EXPECT_TRUE(m_keyring.stop(&why)) << why.toStdString();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Null when the set-up ended before switching the root; then there is nothing to put back.
        if (!m_previousRoot.isNull())
            platform::Sandbox::setRoot(m_previousRoot);
    }

    // Runs the current case alone in a new process of the same program and turns its result into
    // this one's: a failed assertion with the child's output, or a skip, because the body must not
    // run here as well.
    void runInAProcessOfItsOwn()
    {
        m_ranApart = true;
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        const auto name = QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                      QString::fromUtf8(info->name()));
        QProcess alone;
        alone.setProcessChannelMode(QProcess::MergedChannels);
        alone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
        const bool ended = alone.waitForFinished(kAloneMs);
        if (!ended) {
            // Waits again after the kill so that the process has really ended before its output is
            // read.
            alone.kill();
            alone.waitForFinished();
        }
        const auto output = alone.readAll().toStdString();
        ASSERT_TRUE(ended) << name.toStdString() << " did not end within " << kAloneMs << " ms:\n" << output;
        // Both parts are needed: after a crash the exit code has no meaning, so a zero alone would
        // not show success.
        ASSERT_TRUE(alone.exitStatus() == QProcess::NormalExit && alone.exitCode() == 0) << output;
        GTEST_SKIP() << "passed in a process of its own";
    }

    // Three minutes in milliseconds, for the whole child process including its start.
    static constexpr int kAloneMs = 180000;
    const PrivateKeyring::Start m_how;
    bool m_ranApart = false;
    // Declared before the keyring and therefore destroyed after it.
    QTemporaryDir m_home;
    PrivateKeyring m_keyring;
    QString m_previousRoot;
};

// Locked before the app first asks it, and nobody unlocks it: every store
// is refused.
class LockedKeyringSignInTest : public KeyringLoginTest
{
protected:
    LockedKeyringSignInTest()
        : KeyringLoginTest(PrivateKeyring::Start::Unlocked)
    {
    }
    // Starts unlocked and is locked here, before the app exists. A failure ends this method alone;
    // SetUp then sees it and leaves out the base set-up.
    void prepareKeyring() override
    {
        QString why;
        ASSERT_TRUE(m_keyring.lock(&why)) << why.toStdString();
    }
};

// Holds the teacher's password from an earlier run but answers nothing: it
// waits on an unlock prompt nobody sees.
class SilentKeyringStartTest : public KeyringLoginTest
{
protected:
    SilentKeyringStartTest()
        : KeyringLoginTest(PrivateKeyring::Start::Silent)
    {
    }
    void prepareKeyring() override
    {
        ASSERT_TRUE(PrivateKeyring::listAsKeptInService(Preference::kLoginServiceName, kTeacher));
    }
};

} // namespace

TEST_F(LockedKeyringSignInTest, TheKnownDeviceSignsInAgainWithoutTheSmsCheck)
{
    // The teacher's first device: the server binds it.
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    // The refused store is reported to the user, and the password goes to a file instead.
    EXPECT_SOON(toastWasShown(LQNewLoginViewController::kPasswordKeptInFile), 10000);
    const auto device = Preference::defaultPreference().appUUID();
    // Proves the premise: had the keyring accepted the id, the second sign-in would pass without
    // using the fallback at all.
    EXPECT_EQ(m_keyring.itemsInService(Preference::kUUIDService, Preference::kUUIDAccount), 0)
        << "the keyring took the device id: it is not locked";

    m_delegate->logoutService();
    ASSERT_SOON(login() != nullptr, 5000);
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure()) << "the second sign-in did not reach the home";
    EXPECT_EQ(frontAs<LQLoginWithCheckCodeVC>(), nullptr);
    // Checked besides the front screen, because a check screen that came and went would still have
    // left a message behind.
    EXPECT_TRUE(smsOutbox(kTeacher).isEmpty()) << "the device was taken for a new one";
    EXPECT_EQ(Preference::defaultPreference().appUUID(), device);
    EXPECT_EQ(platform::Keychain::password(Preference::kLoginServiceName, kTeacher), kPassword);
    EXPECT_FALSE(platform::Keychain::usesSecretService());
}

TEST_F(SilentKeyringStartTest, TheAppStartsOnTheSignInScreenWithoutWaitingForTheKeychain)
{
    // Sets up a device with a known user and automatic sign-in on, so the start has a reason to
    // ask the keychain for the password.
    defaults().setString(AppDelegate::kVersionKey, ShellConfig::buildVersion());
    defaults().setBool(AppDelegate::kAutomaticLoginKey, true);
    defaults().setString(Preference::kLoginUserNameKey, kTeacher);
    QPointer<platform::ViewController> earlier = m_window->rootViewController();

    // The UI thread's longest pause while the app starts.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    // Each beat measures the gap since the one before. Beats at 100 ms and 1400 ms give a pause of
    // 1300 ms, during which the thread handled no events.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(10);

    // The timer can't fire while this call runs, and last is still 0, so time spent blocked in
    // here counts in the first gap.
    m_delegate->configRootViewController();
    // Never an empty window while the keychain is silent: the home shows
    // from the first frame on.
    ASSERT_NE(m_window->rootViewController(), nullptr);
    EXPECT_STREQ(m_window->rootViewController()->metaObject()->className(), "TabbarViewController");
    // The root must also differ from the one before the start, so a sign-in screen already there
    // doesn't end the wait.
    ASSERT_SOON(m_window->rootViewController() != earlier && login() != nullptr, 15000);
    beat.stop();
    // These two checks show that the service was asked and stayed silent; without them a short
    // pause would say nothing about waiting.
    EXPECT_GT(m_keyring.callsHeld(), 0) << "the keychain never asked the service";
    EXPECT_FALSE(platform::Keychain::knowsEveryItem()) << "the service answered after all";
    EXPECT_EQ(login()->phoneTextField()->text(), kTeacher);
    // Far below the 20 s a silent service held the UI thread for, and above
    // what a busy machine takes to build the screens.
    EXPECT_LT(longest, 5000) << "the UI thread waited on the keychain";
}
