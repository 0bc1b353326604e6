#pragma once

#include "support/EmulatorProcess.h"
#include "support/Wait.h"

#include "platform/ui/PhoneWindow.h"
#include "ui/LQNavigationController.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

#include <gtest/gtest.h>

// A private emulator per suite (or per test), the app's stores emptied before every test,
// and sign-in as one of the demo school's people. Only the window helpers
// need the screens' library; a suite without screens never calls them.
class SignedInEmulatorTest : public ::testing::Test
{
public:
    // The demo school's accounts, all with the demo password.
    static inline const QString kPassword = QStringLiteral("123456");
    static inline const QString kDirector = QStringLiteral("13800000000");
    static inline const QString kTeacher = QStringLiteral("13800000001"); // head of 小一班

protected:
    static void SetUpTestSuite();
    // The same with further emulator options (a suite with its own XMPP server).
    static void SetUpTestSuiteWith(const QStringList &arguments);
    // For a suite whose tests change what the server holds (bookings, views,
    // counts, injected answers): each test gets a freshly seeded emulator, so
    // none meets what another left, whatever the order and wherever one
    // stopped half-way.
    static void SetUpTestSuiteWithAServerPerTest(const QStringList &arguments = {});
    static void TearDownTestSuite();

    // Fails the test when the emulator did not start; a derived SetUp checks
    // HasFatalFailure() after calling this one.
    void SetUp() override;
    void TearDown() override;

    static EmulatorProcess &emulator() { return *s_emulator; }

    // Requests of `action` whose answer the app has taken in (their
    // completion ran, or would have had its context lived) in this test:
    // what the server logged as answered may not have arrived yet.
    [[nodiscard]] static int takenIn(const QString &action) { return s_takenIn.value(action); }

    // The login name and keychain password a later silent login reads.
    static void storeCredentials(const QString &phone, const QString &password);

    // Signs in the way the login screen does and keeps what it keeps: the
    // credentials, the session, the user id and the image server's address.
    // `device` is the phone's identify code, if any. Returns the login reply.
    QJsonObject signIn(const QString &phone, const QString &device = {});

    // Sends `form` to `action` on the main base and waits for the reply.
    static QJsonObject post(const QString &action, const QVariantMap &form);

    // The next `count` replies of `action` on the main base carry `status`.
    static void injectStatus(const QString &action, int status, int count = 1);

    static void dismissAlerts();

    // A fresh phone window showing `root` at the bottom of a navigation stack.
    LQNavigationController *show(platform::ViewController *root)
    {
        m_window = std::make_unique<platform::PhoneWindow>();
        m_nav = new LQNavigationController(root);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        return m_nav;
    }

    // Pushes `screen` onto the window's stack without animation.
    template <class Screen>
    Screen *push(Screen *screen)
    {
        m_nav->pushViewController(screen, false);
        m_nav->finishTransition();
        return screen;
    }

    std::unique_ptr<platform::PhoneWindow> m_window;
    LQNavigationController *m_nav = nullptr;

private:
    void signInInto(const QString &phone, const QString &device, QJsonObject &reply);

    static bool startEmulator(const QStringList &arguments);

    static inline EmulatorProcess *s_emulator = nullptr;
    static inline bool s_started = false;
    static inline bool s_serverPerTest = false;
    static inline int s_testsRun = 0; // on the emulator of the moment
    static inline QStringList s_arguments; // the suite's further emulator options
    static inline QHash<QString, int> s_takenIn; // by the last piece of the address
    std::unique_ptr<QObject> m_requestWatch;
};
