// The delegate's side of the messaging kit: registration, application events,
// the sign-in that follows the school login, re-sign-in with its display,
// log-off, and the connection flags.
#include "app/AppDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/im/ImKit.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/SignInSession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>

namespace {

// Signs the teacher in to the messaging kit once the school login is announced, and keeps the
// delegate's connection flags in step with the kit. chatwellApplication configures the kit,
// attaches the listener and observes the login change; userLoginStateChange then obtains the
// messaging account, stores it in Preference and passes it to loginWithUsername.
// reloginChatwelliServer repeats the sign-in from those stored values, and logoutChatwelli ends
// it. Outcomes go out as the messaging login-change notification carrying true or false. Optional
// hooks held by ShellHooks let the chat feature join in, so each is tested before it is called.
const QString kLoginChangeNotification = QStringLiteral("orbitcamps.login.change");
const QString kChatwellLoginChangeNotification = QStringLiteral("chatwell.login.change");
const QString kCredentialsAction = QStringLiteral("emchatUser_getEmchatUserAndPassword.action");

// The in-house build pushes through its own certificate.
const QString kInHouseBundleIdentifier = QStringLiteral("Morvelacast.TlvnSchoolTeacher1");
const QString kInHouseCertificateName = QStringLiteral("RidoduzAvevade_ZoRidoz");
const QString kStoreCertificateName = QStringLiteral("SchoolTeacherPushProduct");
const QString kDefaultBundleIdentifier = QStringLiteral("Morvelacast.TlvnSchoolTeacher");
// Build configuration: "organisation#application".
const QString kDefaultAppKey = QStringLiteral("morvelacast#orbitcampus");

const QString kReloginWaitingText = QStringLiteral("正在登录，请稍后...");
const QString kReloginSucceededText = QStringLiteral("登录成功");
// In milliseconds, so the outcome text of a re-sign-in stays up for 2 seconds.
constexpr int kReloginHUDMs = 2000;
// logoutChatwelli counts this error as a completed log-off, since the account is signed off either
// way.
constexpr int kLogoffNotLoggedInCode = 1002;

// An unset variable and one set to an empty string both give the fallback. With ORBIT_IM_APP_KEY
// unset, for example, the kit is registered under kDefaultAppKey.
QString settingOr(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : value;
}

// No error means success. Codes without a case of their own share the default text, among them the
// -1 that reloginChatwelliServer makes up for an empty reply.
QString reloginText(const std::optional<platform::Error> &error)
{
    if (!error)
        return kReloginSucceededText;
    switch (error->code) {
    case 404: return QStringLiteral("未知错误");
    case 1003: return QStringLiteral("无法连接服务器");
    case 1005: return QStringLiteral("鉴权失败");
    case 1039: return QStringLiteral("网络不可用");
    default: return QStringLiteral("登录超时，请重试");
    }
}

// The single place that announces the messaging sign-in state; the flag travels as the
// notification's object.
void postChatwellLoginChange(bool signedIn)
{
    platform::NotificationCenter::defaultCenter().post(kChatwellLoginChangeNotification, QVariant(signedIn));
}

// The kit's data of this account, moved to its store and loaded from there.
void importOrLoadKitData()
{
    auto &kit = platform::ImKit::shared();
    // Loading is the fallback for a failed import; its own result is discarded, so a sign-in goes
    // on even when neither works.
    if (!kit.importDataToNewDatabase())
        (void)kit.loadDataFromDatabase();
}

// The messaging account the school server issued to the signed-in teacher.
void requestCredentialsFromSchoolServer(std::function<void(const QString &, const QString &)> success)
{
    LQHttpDownload::download(kCredentialsAction, {},
                             [success](const QByteArray &, const QJsonDocument &json,
                                       const std::optional<platform::Error> &error) {
                                 // There is no failure callback: on an error, a reply that is no
                                 // JSON object or a status other than 1, `success` is not called.
                                 // The messaging sign-in then does not start and the credentials
                                 // already stored stay as they were.
                                 if (error || !json.isObject())
                                     return;
                                 const auto reply = json.object();
                                 if (LQHttpDownload::statusOf(json) != 1)
                                     return;
                                 success(reply.value(QStringLiteral("chatUserName")).toString(),
                                         reply.value(QStringLiteral("chatPassword")).toString());
                             });
}

// Read afresh at each use, so hooks installed after start-up still take effect.
const AppDelegate::ChatwellServices &services()
{
    return ShellHooks::chatwellServices();
}

} // namespace

// Hears the kit for the delegate; a child of the delegate.
class AppDelegate::ChatwellListener final : public QObject, public platform::ImChatManagerDelegate
{
public:
    explicit ChatwellListener(AppDelegate *owner) : QObject(owner), m_owner(owner), m_kit(&platform::ImKit::shared()) {}
    // Runs from the QObject part of the owner's destructor, when the AppDelegate part is already
    // gone, so nothing here may go through m_owner. The kit may have been destroyed earlier, hence
    // the test.
    ~ChatwellListener() override
    {
        if (m_kit)
            m_kit->removeDelegate(this);
    }

    // The listener reports a failed automatic sign-in as signed out. Without an error it only
    // prepares the local data and posts nothing, since the sign-in has not finished yet.
    void willAutoLoginWithInfo(const QVariantMap &, const std::optional<platform::Error> &error) override
    {
        if (error)
            postChatwellLoginChange(false);
        else
            importOrLoadKitData();
    }

    void didAutoLoginWithInfo(const QVariantMap &, const std::optional<platform::Error> &error) override
    {
        // The group list is requested for the kit's own use; the empty callback means neither the
        // groups nor a failure is handled here.
        if (error)
            postChatwellLoginChange(false);
        else if (m_kit)
            m_kit->asyncFetchMyGroupsList([](const QList<platform::ImGroup> &, const std::optional<platform::Error> &) {});
    }

    void didConnectionStateChanged(int connectionState) override
    {
        m_owner->setConnectionState(std::uint64_t(connectionState));
    }

    void register_()
    {
        if (!m_kit)
            return;
        // Removing first keeps one registration however often this is called; otherwise a repeated
        // call could have each event delivered twice.
        m_kit->removeDelegate(this);
        m_kit->addDelegate(this);
    }
    void unregister()
    {
        if (m_kit)
            m_kit->removeDelegate(this);
    }

private:
    // A plain pointer is enough because the listener is the owner's child and is deleted along
    // with it.
    AppDelegate *const m_owner;
    // Guarded because the shared kit is not owned here and may be destroyed before the listener.
    QPointer<platform::ImKit> m_kit;
};

// Static, so the chat feature can lend its hooks before a delegate exists.
void AppDelegate::setChatwellServices(ChatwellServices chatwellServices)
{
    ShellHooks::installChatwellServices(std::move(chatwellServices));
}

// The order matters: the kit is registered and configured first, then the listener is attached,
// and only then is the kit told that launching finished, so callbacks caused by that event already
// find their listener.
void AppDelegate::chatwellApplication(const QVariantMap &)
{
    setConnectionState(0);
    // Only the in-house identifier selects the in-house certificate; the default and any other
    // value of ORBIT_BUNDLE_ID select the store one.
    const QString bundleIdentifier = settingOr("ORBIT_BUNDLE_ID", kDefaultBundleIdentifier);
    const QString certificateName =
        bundleIdentifier == kInHouseBundleIdentifier ? kInHouseCertificateName : kStoreCertificateName;
    auto &kit = platform::ImKit::shared();
    kit.registerSdk(settingOr("ORBIT_IM_APP_KEY", kDefaultAppKey), certificateName,
                    {{QStringLiteral("consoleLogging"), false}});
    // Messaging sign-in is started by userLoginStateChange after the school login, not by the kit
    // from an account it remembers.
    kit.setIsAutoLoginEnabled(false);
    kit.setIsAutoFetchBuddyList(true);
    registerChatwellNotification();
    kit.application(platform::ImKit::ApplicationEvent::DidFinishLaunching);
    setupNotifiers();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kLoginChangeNotification,
        [this](const platform::Notification &notification) { userLoginStateChange(notification.object); });
}

void AppDelegate::setupNotifiers()
{
    // A plain QCoreApplication has no application states, so the kit gets none of these events
    // there.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    QPointer<platform::ImKit> kit(&platform::ImKit::shared());
    // The desktop's application states stand in for the phone's: hidden is the
    // background, inactive is resigning, active is active (after the foreground).
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [kit, previous = application->applicationState()](Qt::ApplicationState state) mutable {
                using Event = platform::ImKit::ApplicationEvent;
                if (!kit)
                    return;
                // Worked out before `previous` is overwritten. Going from Hidden to Active gives
                // WillEnterForeground and then DidBecomeActive; going from Inactive to Active
                // gives DidBecomeActive alone.
                const bool wasAway = previous == Qt::ApplicationHidden || previous == Qt::ApplicationSuspended;
                previous = state;
                switch (state) {
                case Qt::ApplicationActive:
                    if (wasAway)
                        kit->application(Event::WillEnterForeground);
                    kit->application(Event::DidBecomeActive);
                    break;
                case Qt::ApplicationInactive:
                    kit->application(Event::WillResignActive);
                    break;
                case Qt::ApplicationHidden:
                case Qt::ApplicationSuspended:
                    kit->application(Event::DidEnterBackground);
                    break;
                }
            });
    connect(application, &QCoreApplication::aboutToQuit, this, [kit] {
        if (kit)
            kit->application(platform::ImKit::ApplicationEvent::WillTerminate);
    });
}

void AppDelegate::registerChatwellNotification()
{
    // Made once and kept: unRegisterChatwellNotification only detaches the listener, so
    // registering again reuses it.
    if (!m_chatwellListener)
        m_chatwellListener = new ChatwellListener(this);
    m_chatwellListener->register_();
}

void AppDelegate::unRegisterChatwellNotification()
{
    if (m_chatwellListener)
        m_chatwellListener->unregister();
}

// Acts on a login only. A false value is ignored, because signing out of messaging goes through
// logoutChatwelli.
void AppDelegate::userLoginStateChange(const QVariant &loggedIn)
{
    if (!loggedIn.toBool())
        return;
    QPointer<AppDelegate> self(this);
    // Credentials that arrive after the user signed out are not stored.
    const auto success = [self, session = SignInSession::current()](const QString &username, const QString &password) {
        // The session was captured when the request was made. Both runLocalSignOut and
        // abandonSignIn renew it, so a reply arriving after either is dropped before it can store
        // an account or sign in.
        if (!self || !SignInSession::isCurrent(session))
            return;
        auto &preference = Preference::defaultPreference();
        preference.setChatwelliUserId(username);
        preference.setChatwelliPassword(password);
        self->loginWithUsername(username, password);
    };
    // The chat feature's own request takes precedence; the school server is asked only when no
    // such hook is installed.
    if (services().requestCredentials)
        services().requestCredentials(success);
    else
        requestCredentialsFromSchoolServer(success);
}

void AppDelegate::getBlockGroup()
{
    if (services().getBlockGroup)
        services().getBlockGroup();
}

void AppDelegate::loginWithUsername(const QString &username, const QString &password)
{
    getBlockGroup();
    QPointer<AppDelegate> self(this);
    platform::ImKit::shared().asyncLogin(
        username, password, [self](const QVariantMap &info, const std::optional<platform::Error> &error) {
            // Empty info counts as a failure even without an error. Nothing is posted or shown in
            // that case; only reloginChatwelliServer displays its outcome.
            if (!self || error || info.isEmpty())
                return;
            importOrLoadKitData();
            // Both flags are reset before the notification goes out, so its observers already read
            // a connected state with no sign-in from another device.
            self->setIsLoginFromOtherDevice(false);
            self->setConnectionState(0);
            postChatwellLoginChange(true);
            if (services().fetchClassList)
                services().fetchClassList();
            if (services().fetchBuddyList)
                services().fetchBuddyList();
        });
}

void AppDelegate::reloginChatwelliServer()
{
    auto &preference = Preference::defaultPreference();
    const QString username = preference.chatwelliUserId();
    const QString password = preference.chatwelliPassword();

    // Stays null when there is no window; the sign-in then runs without any display.
    QPointer<platform::ProgressHUD> hud;
    if (window()) {
        hud = platform::ProgressHUD::showHUDAddedTo(window(), true);
        hud->setMode(platform::ProgressHUD::Mode::Text);
        hud->setLabelText(kReloginWaitingText);
        hud->setMargin(10);
        hud->setCornerRadius(5);
        QFont font = hud->font();
        font.setPixelSize(15);
        hud->setLabelFont(font);
        // Black at 178 of 255, about 70% opacity.
        hud->setColor(QColor(0, 0, 0, 178));
        hud->setRemoveFromSuperViewOnHide(true);
    }

    auto &kit = platform::ImKit::shared();
    (void)kit.logoff(false);
    QPointer<AppDelegate> self(this);
    // The delegate and the display are watched separately, as either may be gone by the time the
    // reply comes.
    kit.asyncLogin(username, password, [self, hud](const QVariantMap &info, const std::optional<platform::Error> &error) {
        std::optional<platform::Error> outcome = error;
        // Turns an empty reply into an error, so that the state update is skipped and the display
        // does not report success. With code -1, reloginText falls to its default text.
        if (!outcome && info.isEmpty())
            outcome = platform::Error{QString(), -1, {}};
        if (!outcome && self) {
            importOrLoadKitData();
            self->setIsLoginFromOtherDevice(false);
            postChatwellLoginChange(true);
            self->setConnectionState(0);
        }
        if (hud) {
            hud->setLabelText(reloginText(outcome));
            hud->hide(true, kReloginHUDMs);
        }
    });
}

void AppDelegate::logoutChatwelli()
{
    if (services().clearUserInfo)
        services().clearUserInfo();
    // The false state is posted only when the log-off succeeded or the kit reports code 1002;
    // after any other error observers hear nothing.
    platform::ImKit::shared().asyncLogoff(true, [](const QVariantMap &, const std::optional<platform::Error> &error) {
        if (!error || error->code == kLogoffNotLoggedInCode)
            postChatwellLoginChange(false);
    });
}
