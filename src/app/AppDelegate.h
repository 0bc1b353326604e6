#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>

class TabbarViewController;

// The application delegate: the one object holding the app-wide login
// state (window, tab bar, tab in front, messaging flags, logged-out flag).
// Main thread only. Its start-up, sign-in and sign-out, notifications,
// advert and messaging sign-in live in AppDelegate*.cpp files.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The shared application's delegate (null before one is made).
    [[nodiscard]] static AppDelegate *shared();

    // ---- state every part reads and writes ----
    [[nodiscard]] platform::PhoneWindow *window() const { return m_window; }
    void setWindow(platform::PhoneWindow *window) { m_window = window; }

    // Never null: an emptied tab bar is made anew on the next read.
    [[nodiscard]] TabbarViewController *mainViewController();
    void setMainViewController(TabbarViewController *controller);

    [[nodiscard]] platform::NavigationController *selectedNavViewController() const { return m_selectedNavViewController; }
    void setSelectedNavViewController(platform::NavigationController *controller) { m_selectedNavViewController = controller; }

    // Messaging connection: 0 connected, 1 disconnected.
    [[nodiscard]] std::uint64_t connectionState() const { return m_connectionState; }
    void setConnectionState(std::uint64_t state) { m_connectionState = state; }
    [[nodiscard]] bool isLoginFromOtherDevice() const { return m_isLoginFromOtherDevice; }
    void setIsLoginFromOtherDevice(bool value) { m_isLoginFromOtherDevice = value; }

    // Set when the school server ended the sign-in; cleared by a successful login.
    [[nodiscard]] bool isLogout() const { return m_isLogout; }
    void setIsLogout(bool value) { m_isLogout = value; }

    // ---- start-up, sign-in and sign-out, notifications, advert (shell) ----

    // ---- messaging sign-in (AppDelegateChatwell.cpp) ----
    // What the chat feature lends the sign-in (its account service and contact
    // cache). Until it is installed, the account comes straight from the school
    // server and the contact steps do nothing. `requestCredentials` calls its
    // argument on success only.
    struct ChatwellServices
    {
        std::function<void(std::function<void(const QString &username, const QString &password)>)> requestCredentials;
        std::function<void()> getBlockGroup;  // loads the blocked family groups; nothing waits for it
        std::function<void()> fetchClassList; // the contact cache's classes, then
        std::function<void()> fetchBuddyList; // its buddies
    };
    static void setChatwellServices(ChatwellServices services);

    void chatwellApplication(const QVariantMap &launchOptions);
    void setupNotifiers();
    void registerChatwellNotification();
    void unRegisterChatwellNotification();
    void userLoginStateChange(const QVariant &loggedIn);
    void loginWithUsername(const QString &username, const QString &password);
    // Shows its progress and outcome over the window for 2 seconds.
    void reloginChatwelliServer();
    void logoutChatwelli();
    void getBlockGroup();

private:
    QPointer<platform::PhoneWindow> m_window;
    QPointer<TabbarViewController> m_mainViewController;
    QPointer<platform::NavigationController> m_selectedNavViewController;
    std::uint64_t m_connectionState = 0;
    bool m_isLoginFromOtherDevice = false;
    bool m_isLogout = false;

    // ---- shell state ----

    // ---- messaging state ----
    class ChatwellListener;
    ChatwellListener *m_chatwellListener = nullptr; // a child: hears the messaging kit for the delegate
};
