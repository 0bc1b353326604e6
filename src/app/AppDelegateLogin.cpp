// Automatic login, the live-server and camera-cloud sign-ins, and sign-out.
#include "app/AppDelegate.h"

#include "ui/ShellSignIn.h"
#include "app/StartAdvertInforModel.h"
#include "app/TabbarViewController.h"
#include "app/VersionCheck.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/ProgressHUD.h"
#include "service/AddressModel.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/SignInSession.h"
#include "service/StudentModel.h"
#include "service/UserModel.h"
#include "store/HSDatabase.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// Carries the automatic login from stored credentials through the school server to the live server
// and the camera cloud, and undoes it on sign-out. A successful school reply stores the identity,
// selects the user's database, announces the login and starts the other sign-ins; the camera
// cloud's answer decides how the automatic login ends. Each attempt captures m_loginGeneration,
// which sign-outs and abandoned attempts raise, so late replies find another number and stop.
// Failures before the camera step end in failAutoLogin, which leaves the stored credentials alone,
// while logoutService clears them.
QString replyText(const QJsonObject &reply, const char *key)
{
    // Going through a variant accepts a number as well as a string: 42 and "42" both give "42". A
    // missing key gives an empty string.
    return reply.value(QLatin1String(key)).toVariant().toString();
}

// The session cookies of both bases go with the user who signed out.
void clearSessionCookies()
{
    auto &http = platform::HttpClient::shared();
    http.clearCookies(QUrl(ServiceConfig::mainBase()));
    http.clearCookies(QUrl(ServiceConfig::liveBase()));
}

} // namespace

void AppDelegate::autoLogin()
{
    ShellHooks::resetChatCache();
    // The home becomes root before any server has answered; a failure later replaces it with the
    // login screen.
    m_window->setRootViewController(mainViewController());

    auto &preference = Preference::defaultPreference();
    m_loginName = preference.orbitCampusUserId();
    m_loginPassword = preference.orbitCampusPassword();
    // An emptied password (after a sign-out) is no password.
    if (m_loginName.isEmpty() || m_loginPassword.isEmpty()) {
        // Happens before autoLogin returns, so automaticLoginEnded can be emitted during the call
        // itself.
        failAutoLogin();
        return;
    }
    // Marks this attempt. If it becomes 4, a sign-out raises the member to 5 and the callbacks
    // holding 4 return without acting.
    const int generation = ++m_loginGeneration;
    QPointer<AppDelegate> self(this);
    // The home is painted first: starting the request layer (network
    // manager, cookie jar) costs more than the frame. The request goes out
    // right after it, unless a sign-out came between.
    platform::afterFirstFrame(m_window, [self, generation] {
        if (!self || generation != self->m_loginGeneration)
            return;
        const auto replied = [self, generation](qint64 status, const QJsonObject &reply,
                                                const std::optional<platform::Error> &error) {
            // Checked again because a sign-out may also come while the request is under way.
            if (!self || generation != self->m_loginGeneration)
                return;
            if (error) {
                self->failAutoLogin();
                return;
            }
            // This status takes the full sign-out, which clears the stored password, whereas the
            // other failures keep it for the next try. logoutService does not emit
            // automaticLoginEnded, so it is emitted here.
            if (status == -410) {
                self->logoutService();
                self->setIsLogout(true);
                emit self->automaticLoginEnded(false);
                return;
            }
            if (status != 1) {
                self->failAutoLogin();
                return;
            }
            // Only a successful reply may replace the stored identity.
            const auto userId = replyText(reply, "userId");
            platform::UserDefaults::standard().setString(Preference::kUserIdKey, userId);
            auto &preference = Preference::defaultPreference();
            preference.setIsMaster(replyText(reply, "isDirector") == QLatin1String("Y"));

            // Selected before the fetches and the login notification, so that whatever they set
            // off runs with this user's database. An id that is not a number converts to 0.
            HSDatabase::useDatabase(HSDatabase::userDatabaseName(userId.toLongLong()));
            self->saveUserinfo();
            self->saveStudentInfo();
            self->saveLaunchInfo();
            // Observed by userLoginStateChange, which starts the messaging sign-in.
            platform::NotificationCenter::defaultCenter().post(kLoginChangeNotification, true);
            preference.setImageServerUrl(replyText(reply, "imageServerUrl"));
            self->registerRemoteNotif();
            // This step finishes the automatic login: automaticLoginEnded(true) is emitted only
            // after the camera cloud accepts.
            self->autoLoginVideoServicer();
            self->loginEducateServicer();
        };
        ShellSignIn::postLogin(self->m_loginName, self->m_loginPassword, replied);
    });
}

// The shared ending for failed attempts. The signal comes last, when the login screen is already
// root.
void AppDelegate::failAutoLogin()
{
    showLoginScreen();
    platform::StatusHUD::showErrorWithStatus(kAutoLoginFailed);
    emit automaticLoginEnded(false);
}

void AppDelegate::saveUserinfo()
{
    QPointer<AppDelegate> self(this);
    UserModel::getCurrentUserInfo(
        [self](const UserModel &user) {
            if (!self)
                return;
            // Ahead of the school checks, so a user without a school still has the address
            // fetched.
            self->saveAddressinfo();
            // first() must not be called on an empty list.
            if (user.stuSchoolAdrIdList.isEmpty())
                return;
            // Only the first school counts: its id is stored and used to look up the recipe type.
            const auto schoolId = user.stuSchoolAdrIdList.first().schoolId;
            if (schoolId.isEmpty())
                return;
            platform::UserDefaults::standard().setString(kSchoolIdKey, schoolId);
            self->loadHttpRepiceTypeDataWithSchoolId(schoolId);
        },
        [](const platform::Error &) {});
}

// Starts the fetch without acting on its result, as the next two methods do, so a failure here
// does not hold up the sign-in.
void AppDelegate::saveStudentInfo()
{
    StudentModel::getCurrentStudentInfo([](const StudentModel &) {}, [](const platform::Error &) {});
}

void AppDelegate::saveAddressinfo()
{
    AddressModel::getCurrentAddressInfo([](const AddressModel &) {}, [](const platform::Error &) {});
}

void AppDelegate::saveLaunchInfo()
{
    StartAdvertInforModel::getCurrentStartAdvertInfo([](const StartAdvertInforModel &) {},
                                                     [](const platform::Error &) {});
}

void AppDelegate::loadHttpRepiceTypeDataWithSchoolId(const QString &schoolId)
{
    LQHttpDownload::download(kRecipeTypeAction, {{kSchoolIdKey, schoolId}},
                             [](const QByteArray &, const QJsonDocument &json,
                                const std::optional<platform::Error> &error) {
        // On a failure, or when the reply holds no recipe type, the value stored earlier stays.
        if (error || LQHttpDownload::statusOf(json) != 1)
            return;
        const auto recipeType = json.object().value(QStringLiteral("recipeType"));
        if (recipeType.isUndefined() || recipeType.isNull())
            return;
        platform::UserDefaults::standard().setString(kRepiceTypeKey, recipeType.toVariant().toString());
    });
}

void AppDelegate::autoLoginVideoServicer()
{
    // Captured without being raised, since this step belongs to the sign-in already running. A
    // sign-out during the 500 ms delay or the request itself makes it stale.
    const int generation = m_loginGeneration;
    platform::after(kCameraLoginDelayMs, this, [this, generation] {
        if (generation != m_loginGeneration)
            return;
        const auto account = ServiceConfig::cameraCloudAccount();
        QPointer<AppDelegate> self(this);
        ShellHooks::loginCameraCloud(
            account, account,
            [self, generation] {
                if (!self || generation != self->m_loginGeneration)
                    return;
                // The version check and the video cache clean-up wait for this point, so they do
                // not run for a sign-in that is given up.
                VersionCheck::sharedInstance()->checkVersion();
                self->deleteVideoCache();
                emit self->automaticLoginEnded(true);
            },
            [self, generation](const platform::Error &) {
                if (!self || generation != self->m_loginGeneration)
                    return;
                // A camera cloud failure gives up the whole sign-in, although the school server
                // had accepted it.
                self->abandonSignIn();
            });
    });
}

// Its reply is ignored, so a failed live-server sign-in neither stops nor delays the rest. The
// form carries the MD5 hex of the password, and the user name is left out when none is stored.
void AppDelegate::loginEducateServicer()
{
    auto &preference = Preference::defaultPreference();
    QVariantMap form;
    const auto name = preference.orbitCampusUserId();
    if (!name.isEmpty())
        form.insert(QStringLiteral("userName"), name);
    form.insert(QStringLiteral("password"), platform::md5Hex(preference.orbitCampusPassword()));
    LQHttpDownload::eduDownload(LQHttpDownload::kLoginAction, form,
                                [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
}

void AppDelegate::abandonSignIn()
{
    // Nothing of the half-finished sign-in may stay open behind the login
    // screen; the stored credentials stay for the next try.
    ++m_loginGeneration;
    // Makes userLoginStateChange drop messaging credentials still on their way.
    SignInSession::renew();
    // Lets go of the old home; the next mainViewController call makes a new one.
    setMainViewController(nullptr);
    HSDatabase::stopService();
    ShellHooks::resetChatCache();
    logoutChatwelli();
    // Can be done at once because no logout request follows here, unlike in logoutService.
    clearSessionCookies();
    failAutoLogin();
}

// The local half of a sign-out, which waits for no server. Unlike abandonSignIn it also clears the
// stored preferences, passwords and saved models, and it emits no automaticLoginEnded.
void AppDelegate::runLocalSignOut(bool showLogin)
{
    ++m_loginGeneration;
    SignInSession::renew();
    setMainViewController(nullptr);
    HSDatabase::stopService();
    ShellHooks::resetChatCache();
    logoutChatwelli(); // with the device token unbound
    // Pushes for the signed-out teacher's alias, school and classes stop here:
    // they must not reach whoever uses the phone next.
    pushKit()->setTags({}, QString(), {});
    // The chat user name has to be read before clearPreference, as it names the keychain entry to
    // delete. A keychain failure is only logged and the sign-out goes on.
    auto &preference = Preference::defaultPreference();
    // The chat password goes with the user, like the login password below.
    if (const auto chatName = preference.chatwelliUserId();
        !chatName.isEmpty() && !platform::Keychain::deletePassword(Preference::kChatwelliKeychainService, chatName))
        qWarning() << "AppDelegate: the keychain could not delete the chat password";
    preference.clearPreference();
    auto &defaults = platform::UserDefaults::standard();
    defaults.remove(kClassIdKey);
    // The entry is overwritten with an empty password, which autoLogin treats as having none.
    const auto loginName = defaults.string(Preference::kLoginUserNameKey);
    if (!loginName.isEmpty() && !platform::Keychain::setPassword(Preference::kLoginServiceName, loginName, QString()))
        qWarning() << "AppDelegate: the keychain could not empty the signed-out password";
    // With false, the caller has to choose what the window shows next.
    if (showLogin)
        showLoginScreen();
    UserModel::deleteSaveMyself();
    StudentModel::deleteSaveStudent();
    AddressModel::deleteSaveAddress();
    ClassModel::deleteSaveClass();
    ShellHooks::logoutCameraCloud();
}

// The local sign-out comes first, so it holds even when the server cannot be reached; the message
// shown reports the server's part only.
void AppDelegate::logoutService()
{
    runLocalSignOut(true);
    LQHttpDownload::download(kLogoutAction, {},
                             [](const QByteArray &, const QJsonDocument &json,
                                const std::optional<platform::Error> &error) {
        if (!error && LQHttpDownload::statusOf(json) == 1)
            platform::StatusHUD::showSuccessWithStatus(kLogoutSucceeded);
        else
            platform::StatusHUD::showErrorWithStatus(kLogoutFailed);
        // Cleared in the reply, whatever its outcome, so that the logout request can still carry
        // the session it is meant to end.
        clearSessionCookies();
    });
}
