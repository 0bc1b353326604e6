#pragma once

#include "app/TAdLaunchImageView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/map/MapManager.h"
#include "platform/kits/push/PushKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/AppNames.h"
#include "ui/ShellHooks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class StartAdvertInforModel;
class TabbarViewController;

// The application delegate: the one object holding the app-wide login
// state (window, tab bar, tab in front, messaging flags, logged-out flag).
// Main thread only. Its start-up, sign-in and sign-out, notifications,
// advert and messaging sign-in live in AppDelegate*.cpp files.
class AppDelegate final : public QObject,
                          public AppNames,
                          public platform::AlertViewDelegate,
                          public LaunchImageViewDelegate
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

    // Start-up (AppDelegateStartup.cpp): kits, root choice, window, observers,
    // the launch advert. Returns true, as the platform expects.
    bool didFinishLaunchingWithOptions(const QVariantMap &launchOptions);
    void shareSetupApplication(const QVariantMap &launchOptions);
    void extendtoolApplication(const QVariantMap &launchOptions);
    // `covered`: a launch advert will cover the whole first frame.
    void configRootViewController(bool covered = false);
    // Both URL entries: the share kit answers whether the URL was its own.
    bool handleOpenURL(const QUrl &url);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    // A new login screen (whatever the registry holds under its name) as root.
    void showLoginScreen();

    // Sign-in and sign-out (AppDelegateLogin.cpp).
    void autoLogin();
    void autoLoginOnceTheKeychainAnswers();
    void logoutService();
    void loginEducateServicer();
    void autoLoginVideoServicer();
    void saveUserinfo();
    void saveStudentInfo();
    void saveAddressinfo();
    void saveLaunchInfo();
    void loadHttpRepiceTypeDataWithSchoolId(const QString &schoolId);

    // Notifications (AppDelegateNotifications.cpp).
    void registerRemoteNotif();
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken);
    void setPushTags();
    void networkDidReceiveMessage(const platform::Notification &notification);
    void setAndSavePushNum();
    void didReceiveRemoteNotification(const QVariantMap &payload);
    void didReceiveLocalNotification(const QVariant &notification);
    void deleteVideoCache();
    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

    // The launch advert (AppDelegateAdvert.cpp).
    void checkLaunchAdvert();
    // Keeps the stored advert; true when it is due now and its picture is at hand.
    bool adoptLaunchAdvert();
    void showAdvertLaunchView();
    void enterDetailPageBtnClicked(QWidget *button) override;
    [[nodiscard]] TAdLaunchImageView *advertView() const { return m_advertView; }

    // Kits the shell starts; the push kit may be replaced before start-up.
    [[nodiscard]] platform::PushKit *pushKit();
    void setPushKit(platform::PushKit *kit);
    [[nodiscard]] platform::MapManager *mapManager() const { return m_mapManager; }
    [[nodiscard]] QVariantMap launchOptions() const { return m_launchOptions; }

    static inline const QString kAutoLoginFailed = QStringLiteral("自动登录失败，请重新登录");
    static inline const QString kLogoutSucceeded = QStringLiteral("退出成功");
    static inline const QString kLogoutFailed = QStringLiteral("无法退出数据服务器");
    static inline const QString kLogoutAction = QStringLiteral("user_logout.action");
    static constexpr int kPushAlertTag = 100;
    static constexpr int kCacheAlertTag = 103;
    static constexpr int kVideoCacheLimit = 400;
    static constexpr int kCameraLoginDelayMs = 500;
    // How long the automatic login waits for a silent keychain before the
    // sign-in screen comes.
    static constexpr int kKeychainPatienceMs = 3000;

    // ---- messaging sign-in (AppDelegateChatwell.cpp) ----
    // What the chat feature lends the sign-in (see ShellHooks).
    using ChatwellServices = ShellHooks::ChatwellServices;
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

signals:
    // The automatic login at start-up has ended: signed in to every server
    // (the camera cloud last), or given up for the sign-in screen.
    void automaticLoginEnded(bool signedIn);

private:
    QPointer<platform::PhoneWindow> m_window;
    QPointer<TabbarViewController> m_mainViewController;
    QPointer<platform::NavigationController> m_selectedNavViewController;
    std::uint64_t m_connectionState = 0;
    bool m_isLoginFromOtherDevice = false;
    bool m_isLogout = false;

    // ---- shell state ----
    void runLocalSignOut(bool showLogin);
    void failAutoLogin();
    void abandonSignIn();
    void openNoticeOfAlert(const QString &type, const QString &noticeId);

    QVariantMap m_launchOptions;
    QPointer<platform::PushKit> m_pushKit;
    QPointer<platform::MapManager> m_mapManager;
    QPointer<TAdLaunchImageView> m_advertView;
    std::shared_ptr<StartAdvertInforModel> m_advert;
    QString m_lastMessageType;      // of the last in-app message
    QString m_lastNoticeType;       // of the last remote notification
    QString m_lastNoticeId;
    QString m_loginName;
    QString m_loginPassword;
    int m_loginGeneration = 0;      // a newer sign-in or sign-out drops older replies

    // ---- messaging state ----
    class ChatwellListener;
    ChatwellListener *m_chatwellListener = nullptr; // a child: hears the messaging kit for the delegate
};
