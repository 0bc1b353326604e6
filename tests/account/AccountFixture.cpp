/*
 * Runs the phone app inside the test process against an emulator started for the case, and drives
 * it by key presses and clicks. SetUp points the services and the camera SDK at the emulator,
 * wipes state that outlives a case, and only then builds the window and its delegate. From there
 * the helpers swap the window's root screen, and front() finds the controller a test should act
 * on. Toasts are caught by an application-wide event filter as they appear, while SMS codes and
 * injected replies go through the emulator's admin side.
 */
#include "AccountFixture.h"

#include "EmulatorClient.h"
#include "account/AccountScreens.h"
#include "account/LQNewLoginViewController.h"
#include "notices/NoticeScreens.h"
#include "app/AppDelegate.h"
#include "app/StartAdvertInforModel.h"
#include "camera/CameraScreens.h"
#include "camera/LQVyrSDKWrapper.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/ClassModel.h"
#include "service/Preference.h"
#include "service/UserModel.h"
#include "service/ServiceConfig.h"
#include "support/Wait.h"
#include "ui/LQNavigationController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

void AccountFixture::SetUp()
{
    QString error;
    // A failure ends SetUp here. gtest then skips the test body but still runs TearDown, which
    // copes with a window and delegate that were never made.
    ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    ServiceConfig::setMainBase(m_emulator.mainBase());
    ServiceConfig::setLiveBase(m_emulator.liveBase());
    // The wrapper is shared by all cases in the process, so its port has to be set again for each
    // new emulator.
    auto *wrapper = LQVyrSDKWrapper::shareInstance();
    auto settings = wrapper->settings();
    settings.hosts = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};
    settings.port = m_emulator.port(QStringLiteral("camera_discovery"));
    wrapper->setSettings(settings);

    // The request layer as a fresh start finds it: a sign-in an earlier test
    // ended (a refused re-login, a forced logout) does not end this one's.
    LQHttpDownload::resetHooks();
    // These stores live outside the fixture, so a login saved by the previous case would otherwise
    // still be there when the delegate and first screen are built.
    platform::UserDefaults::standard().clear();
    platform::Keychain::deleteAll(Preference::kLoginServiceName);
    Preference::defaultPreference().clearPreference();
    UserModel::deleteSaveMyself();
    ClassModel::deleteSaveClass();
    StartAdvertInforModel::deleteSaveStartAdvert();
    registerAccountScreens();
    // What the features lend the shell, installed as main.cpp installs it.
    installNoticeCounters();
    installCameraCloud();

    // Installed before the window exists, so toasts from the very first screen are logged too.
    qApp->installEventFilter(&m_toasts);

    m_window = std::make_unique<platform::PhoneWindow>();
    m_delegate = std::make_unique<AppDelegate>();
    m_delegate->setWindow(m_window.get());
    m_window->makeKeyAndVisible();
    showLoginScreen();
}

void AccountFixture::TearDown()
{
    platform::StatusHUD::dismiss();
    for (auto *alert : platform::AlertView::visibleAlerts())
        alert->deleteLater();
    // The delegate holds a plain pointer to the window, so it goes first.
    m_delegate.reset();
    m_window.reset();
    QApplication::processEvents();
    qApp->removeEventFilter(&m_toasts);
}

bool AccountFixture::ToastLog::eventFilter(QObject *watched, QEvent *event)
{
    // Sent whenever the toast is shown, even over a view not on screen.
    if (event->type() == QEvent::ShowToParent) {
        // The label is read at the moment of showing: a text set later is missed, and a toast
        // shown twice is logged twice. Returning false lets the event go on to its receiver.
        auto *hud = qobject_cast<platform::ProgressHUD *>(watched);
        if (hud && hud->mode() == platform::ProgressHUD::Mode::Text)
            texts.append(hud->labelText());
    }
    return false;
}

// Steps into each navigation controller until it meets another kind of screen. With a sign-in
// screen inside one stack, the first pass enters the stack and the second stops at the screen. The
// result is null if the window or a stack has nothing to show, and the limit of eight ends the
// walk however the stacks are nested.
platform::ViewController *AccountFixture::front() const
{
    platform::ViewController *screen = m_window->topViewController();
    for (int depth = 0; screen && depth < 8; ++depth) {
        auto *navigation = qobject_cast<platform::NavigationController *>(screen);
        if (!navigation)
            break;
        screen = navigation->visibleViewController();
    }
    return screen;
}

void AccountFixture::showLoginScreen()
{
    m_window->setRootViewController(new LQNewLoginViewController);
    QApplication::processEvents();
}

void AccountFixture::showInNavigation(platform::ViewController *screen)
{
    auto *root = new LQNavigationController(screen);
    m_window->setRootViewController(root);
    QApplication::processEvents();
}

// The assertions return from this method only, so after a failed sign-in the calling test carries
// on unless it checks for a fatal failure.
void AccountFixture::signIn(const QString &phone, const QString &password)
{
    showLoginScreen();
    auto *login = frontAs<LQNewLoginViewController>();
    ASSERT_NE(login, nullptr);
    // Typed keys are added to what a field already holds, so a prefilled number would spoil the
    // input.
    login->phoneTextField()->clear();
    login->pasTextField()->clear();
    type(login->phoneTextField(), phone);
    type(login->pasTextField(), password);
    click(login->loginBtn());
    // Success is read from the root screen being replaced. A refused sign-in leaves it in place
    // and fails here after 10 s.
    ASSERT_SOON(!qobject_cast<LQNewLoginViewController *>(m_window->rootViewController()), 10000);
}

QString AccountFixture::toastText()
{
    // The list is kept in a local because both reverse iterators must come from the same
    // container.
    const auto huds = platform::ProgressHUD::visibleHUDs();
    for (auto it = huds.rbegin(); it != huds.rend(); ++it) {
        if ((*it)->mode() == platform::ProgressHUD::Mode::Text)
            return (*it)->labelText();
    }
    return {};
}

bool AccountFixture::progressShows(QWidget *view)
{
    for (auto *hud : platform::ProgressHUD::allHUDsForView(view)) {
        // The list can include HUDs that are not on show, hence the second condition.
        if (hud->mode() != platform::ProgressHUD::Mode::Text && hud->isShown())
            return true;
    }
    return false;
}

QString AccountFixture::statusText()
{
    auto *hud = platform::StatusHUD::current();
    return hud && platform::StatusHUD::isVisible() ? hud->labelText() : QString();
}

// Key events, unlike setText(), pass through the field's validator and its edit signals as a
// user's typing does.
void AccountFixture::type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

void AccountFixture::click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

QString AccountFixture::smsCode(const QString &phone) const
{
    return QString::fromStdString(emulatoradmin::smsCode(m_emulator, phone.toStdString()));
}

// An empty array can mean no messages, but also a failed request or a body that is not the
// expected JSON. The number goes into the query as it stands, so it must need no URL escaping.
QJsonArray AccountFixture::smsOutbox(const QString &phone) const
{
    httplib::Client client("127.0.0.1", m_emulator.port(QStringLiteral("admin")));
    const auto result = client.Get(("/admin/sms/outbox?phone=" + phone.toStdString()).c_str());
    if (!result || result->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value(QStringLiteral("messages")).toArray();
}

bool AccountFixture::admin(const std::string &pathAndQuery) const
{
    return emulatoradmin::post(m_emulator, pathAndQuery) == 200;
}

void AccountFixture::bindOtherDevice(const QString &phone, const QString &password) const
{
    // Signing in under a different device name is what moves the binding. It uses a client of its
    // own, so the app under test does not notice.
    EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    const auto reply = client.login(phone.toStdString(), password.toStdString(), "another-phone");
    ASSERT_EQ(reply.status(), 1) << reply.body;
}
