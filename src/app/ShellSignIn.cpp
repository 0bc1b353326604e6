/*
 * Signs a user in and moves the app into the signed-in state. signIn() sends the form through
 * postLogin() and, on status 1, runs completeInteractiveLogin(), which stores the account, selects
 * the user's database, posts the change notifications, swaps the window's root and starts the
 * follow-up requests. The caller's callback then gets no value for success, or a text to show for
 * a failure.
 */
#include "app/ShellSignIn.h"

#include "app/AppDelegate.h"
#include "app/StartAdvertInforModel.h"
#include "app/TabbarViewController.h"
#include "app/VersionCheck.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "service/UserModel.h"
#include "store/HSDatabase.h"

#include <QVariant>

namespace {

// Going through QVariant accepts a string or a number alike: "userId" sent as 123 or as "123"
// gives "123". A missing key gives an empty string.
QString text(const QJsonObject &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toVariant().toString();
}

} // namespace

void ShellSignIn::postLogin(const QString &userName, const QString &password, Finish finish)
{
    const QVariantMap form{
        {QStringLiteral("userName"), userName},
        {QStringLiteral("password"), platform::md5Hex(password)},
        {QStringLiteral("roleType"), kRoleType},
        {QStringLiteral("identifyCode"), Preference::defaultPreference().appUUID()},
        {QStringLiteral("deviceType"), kDeviceType},
    };
    LQHttpDownload::download(LQHttpDownload::kLoginAction, form,
                             [finish](const QByteArray &, const QJsonDocument &json,
                                      const std::optional<platform::Error> &error) {
        // A failed request reports status 0 with an empty reply, so callers must look at the error
        // before the status.
        if (error) {
            finish(0, {}, error);
            return;
        }
        finish(LQHttpDownload::statusOf(json), json.object(), std::nullopt);
    });
}

void ShellSignIn::completeInteractiveLogin(const QString &userName, const QString &password, const QJsonObject &reply)
{
    auto &defaults = platform::UserDefaults::standard();
    auto &preference = Preference::defaultPreference();
    defaults.setString(Preference::kLoginUserNameKey, userName);
    // Filed under the same service and user name that the login screen uses to fill in its
    // password field.
    platform::Keychain::setPassword(Preference::kLoginServiceName, userName, password);
    preference.setOrbitCampusUserId(userName);
    preference.setOrbitCampusPassword(password);
    const auto userId = text(reply, "userId");
    defaults.setString(Preference::kUserIdKey, userId);
    const auto director = text(reply, "isDirector");
    defaults.setString(AppDelegate::kIsDirectorKey, director);
    // Only an exact "Y" makes a master; a missing field or a lowercase "y" does not.
    preference.setIsMaster(director == QLatin1String("Y"));
    preference.setImageServerUrl(text(reply, "imageServerUrl"));
    // Selected before the notifications below are posted. An empty or non-numeric id converts to
    // 0, and the database name is then made from 0.
    HSDatabase::useDatabase(HSDatabase::userDatabaseName(userId.toLongLong()));

    auto &center = platform::NotificationCenter::defaultCenter();
    // Posted at once without a payload, then again when the class request ends: with the class
    // list on success, without one on failure.
    center.post(AppDelegate::kClassChangeNotification);
    ClassModel::getCurrentClassInfo(
        [](const QList<ClassModel> &classes) {
            platform::NotificationCenter::defaultCenter().post(AppDelegate::kClassChangeNotification,
                                                               QVariant::fromValue(classes));
        },
        [](const platform::Error &) {
            platform::NotificationCenter::defaultCenter().post(AppDelegate::kClassChangeNotification);
        });
    center.post(AppDelegate::kLoginChangeNotification, true);

    if (auto *delegate = AppDelegate::shared()) {
        // The main controller is cleared before it is asked for again as the window's root.
        // Without a window, only the clearing takes place.
        delegate->setMainViewController(nullptr);
        if (auto *window = delegate->window())
            window->setRootViewController(delegate->mainViewController());
        delegate->setIsLogout(false);
        delegate->loginEducateServicer();
    }
    // This and the requests below run even when there is no app delegate. Their failures are
    // ignored here, so they cannot turn a finished login into a failed one.
    VersionCheck::sharedInstance()->checkVersion();
    // The advert is asked for by the first school's user name: the profile comes first.
    UserModel::getCurrentUserInfo(
        [](const UserModel &) {
            StartAdvertInforModel::getCurrentStartAdvertInfo([](const StartAdvertInforModel &) {},
                                                             [](const platform::Error &) {});
        },
        [](const platform::Error &) {});
}

void ShellSignIn::signIn(const QString &userName, const QString &password,
                         std::function<void(const std::optional<QString> &)> done)
{
    // The name and password are captured by value because the reply can arrive after signIn() has
    // returned.
    postLogin(userName, password, [userName, password, done](qint64 status, const QJsonObject &reply,
                                                              const std::optional<platform::Error> &error) {
        if (error) {
            done(error->domain);
            return;
        }
        // Only 1 means accepted; any other status is turned into its description for the user.
        if (status != 1) {
            done(OCServiceStatusCode::descriptionWithCode(status));
            return;
        }
        // Runs before done(), so the account is stored and the root already swapped when the
        // caller hears of success; the caller's screen may be gone by then.
        completeInteractiveLogin(userName, password, reply);
        done(std::nullopt);
    });
}
