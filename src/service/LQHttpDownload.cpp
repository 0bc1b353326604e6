#include "service/LQHttpDownload.h"

#include "platform/foundation/Digest.h"
#include "platform/foundation/Reachability.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/TCHttpDownloadTask.h"
#include "util/UIImageUtil.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>
#include <QtDebug>

#include <cmath>
#include <utility>

namespace {

enum class Base { Main, Live };

struct BaseTraits
{
    QString base;
    QString offlineMessage;
    QString transportMessage;
};

BaseTraits traits(Base which)
{
    if (which == Base::Main) {
        return {ServiceConfig::mainBase(), QStringLiteral("网络错误,请检查是否连接网络"),
                QStringLiteral("当前网络不可用，请检查网络设置")};
    }
    return {ServiceConfig::liveBase(), QStringLiteral("网络未连接,请连接网络"),
            QStringLiteral("服务器正在维护，请稍后重试")};
}

bool g_ownLogoutFlag = false;

LQHttpDownload::Hooks &hooks()
{
    static LQHttpDownload::Hooks installed;
    return installed;
}

bool isLogout()
{
    return hooks().isLogout ? hooks().isLogout() : g_ownLogoutFlag;
}

void setIsLogout(bool value)
{
    if (hooks().setIsLogout)
        hooks().setIsLogout(value);
    else
        g_ownLogoutFlag = value;
}


void forgetSessions()
{
    // The replaced session is dead on both servers; no later request may carry it.
    auto &client = platform::HttpClient::shared();
    client.clearCookies(QUrl(ServiceConfig::mainBase() + QLatin1Char('/')));
    client.clearCookies(QUrl(ServiceConfig::liveBase() + QLatin1Char('/')));
}

// The server will not let this phone's sign-in go on: it was replaced by a
// sign-in elsewhere (-502), or the stored credentials no longer open a
// session (a refused silent re-login). Either way she is taken to the
// sign-in screen with the server's word, and later requests stop re-logging in.
void endSession(Base which, qint64 status)
{
    forgetSessions();
    // The alert goes up last so that it sits over the new root and is not
    // taken down with the screens the root change removes.
    if (which == Base::Main) {
        if (hooks().showLoginScreen)
            hooks().showLoginScreen();
    } else if (hooks().logoutService) {
        hooks().logoutService();
    }
    platform::AlertView::showMessage(LQHttpDownload::kForcedLogoutTitle, OCServiceStatusCode::descriptionWithCode(status),
                                     LQHttpDownload::kForcedLogoutButton);
    setIsLogout(true);
}

bool gateOpen()
{
    auto &reachability = platform::Reachability::shared();
    reachability.startMonitoring(); // once; later calls return at once
    // Until the monitor has spoken, requests go out (as on the first requests after launch).
    return !reachability.hasReported() || reachability.isReachable();
}

QJsonDocument parse(const QByteArray &body)
{
    QJsonParseError error{};
    auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return document;
}

// The reply as it came, or the HTTP client's own error: no status judging.
void deliverRaw(const platform::HttpResponse &response, const LQHttpDownload::Finish &finish)
{
    if (!finish)
        return;
    if (response.error)
        finish({}, {}, response.error);
    else
        finish(response.body, parse(response.body), std::nullopt);
}

QObject *context()
{
    return &platform::HttpClient::shared();
}

// The address of an action, parsed once for each text: parsing it again for
// every request cost more than the rest of the layer's own work.
QUrl actionUrl(const QString &base, const QString &action)
{
    thread_local QHash<QString, QUrl> parsed;
    const QString text = ServiceConfig::urlForAction(base, action);
    if (const auto found = parsed.constFind(text); found != parsed.cend())
        return *found;
    // The app's actions are few; a caller that writes its parameters into
    // the address would otherwise grow this for good.
    if (parsed.size() >= 256)
        parsed.clear();
    return *parsed.insert(text, QUrl(text));
}

void relogin(Base which, const QString &action, const QVariantMap &param,
             const LQHttpDownload::Finish &finish);

void send(Base which, const QString &action, const QVariantMap &param, LQHttpDownload::Finish finish)
{
    const auto t = traits(which);
    if (!gateOpen()) {
        if (finish)
            finish({}, {}, platform::Error{t.offlineMessage, LQHttpDownload::kNetworkErrorCode, {}});
        return;
    }
    platform::HttpClient::shared().postForm(
        actionUrl(t.base, action), param, context(),
        [which, action, param, finish, transportMessage = t.transportMessage](
            const platform::HttpResponse &response) {
            if (response.error) {
                if (finish)
                    finish({}, {}, platform::Error{transportMessage, LQHttpDownload::kNetworkErrorCode, {}});
                return;
            }
            const auto json = parse(response.body);
            const auto status = LQHttpDownload::statusOf(json);
            if (!json.isNull() && status == LQHttpDownload::kForcedLogoutStatus && !isLogout()) {
                endSession(which, status);
                return;
            }
            // After a forced logout the session was dropped on purpose: signing in
            // again behind the login screen would undo it, so the reply goes on.
            if (!json.isNull() && status == LQHttpDownload::kNotLoggedInStatus && !isLogout()) {
                relogin(which, action, param, finish);
                return;
            }
            if (finish)
                finish(response.body, json, std::nullopt);
        });
}

// A request that waits for the silent re-login to replay it.
struct Replay
{
    QString action;
    QVariantMap param;
    LQHttpDownload::Finish finish;
};

// One silent re-login at a time for each server. Every request answered
// "not signed in" while one is under way waits for it: sent side by side,
// the second re-login carried the session the first had just renewed, which
// the server no longer knew, and was refused; that refusal ended her sign-in.
QList<Replay> &waitingForRelogin(Base which)
{
    static QList<Replay> main;
    static QList<Replay> live;
    return which == Base::Main ? main : live;
}

void relogin(Base which, const QString &action, const QVariantMap &param,
             const LQHttpDownload::Finish &finish)
{
    auto &preference = Preference::defaultPreference();
    const auto userName = preference.orbitCampusUserId();
    const auto password = preference.orbitCampusPassword();
    // An emptied password (after a sign-out) is as good as none.
    if (userName.isEmpty() || password.isEmpty())
        return;
    auto &waiting = waitingForRelogin(which);
    waiting.append({action, param, finish});
    if (waiting.size() > 1)
        return; // the re-login under way replays it

    const auto base = traits(which).base;
    const QVariantMap form{{QStringLiteral("userName"), userName},
                           {QStringLiteral("password"), platform::md5Hex(password)}};
    auto &client = platform::HttpClient::shared();
    client.postForm(
        actionUrl(base, LQHttpDownload::kLoginAction), form, context(),
        [which, base](const platform::HttpResponse &login) {
            const auto replays = std::exchange(waitingForRelogin(which), {});
            if (login.error) {
                for (const auto &replay : replays)
                    if (replay.finish)
                        replay.finish({}, {}, login.error);
                return;
            }
            const auto json = parse(login.body);
            if (json.isNull() || LQHttpDownload::statusOf(json) != 1) {
                const auto status = json.isNull() ? qint64(OCServiceStatusCode::kNoDataStatus)
                                                  : LQHttpDownload::statusOf(json);
                // The server read the stored credentials and said no (a new
                // device's check, a changed password, a locked account): no
                // request of this sign-in can succeed any more. The first
                // request ends it, as a sign-in elsewhere does; the others
                // that waited get the refusal, as after any ended session.
                auto told = replays.cbegin();
                if (!json.isNull() && !isLogout()) {
                    endSession(which, status);
                    ++told;
                }
                for (; told != replays.cend(); ++told)
                    if (told->finish)
                        told->finish({}, {}, OCServiceStatusCode::errorWithCode(status));
                return;
            }
            if (which == Base::Main && hooks().signedInAgain)
                hooks().signedInAgain();
            for (const auto &replay : replays) {
                platform::HttpClient::shared().postForm(
                    actionUrl(base, replay.action), replay.param, context(),
                    [finish = replay.finish](const platform::HttpResponse &answer) { deliverRaw(answer, finish); });
            }
        });
}

// The quality the app's other picture uploads use.
constexpr int kJpegQuality = 80;

} // namespace

struct LQHttpDownload::Private
{
    QList<TCHttpDownloadTask> taskQueue;
};

LQHttpDownload::LQHttpDownload()
    : d(std::make_unique<Private>())
{
}

LQHttpDownload::~LQHttpDownload() = default;

LQHttpDownload &LQHttpDownload::shareManager()
{
    static LQHttpDownload manager;
    return manager;
}

QList<TCHttpDownloadTask> &LQHttpDownload::taskQueue()
{
    return d->taskQueue;
}

void LQHttpDownload::downloadParamImage(const QString &url, const QVariantMap &param, const QImage &image,
                                        Finish finish)
{
    QList<platform::HttpPart> parts;
    for (auto it = param.cbegin(); it != param.cend(); ++it)
        parts.append({it.key(), it.value().toString().toUtf8(), {}, {}});
    if (!image.isNull()) {
        parts.append({QStringLiteral("image"), UIImageUtil::jpegData(image, kJpegQuality),
                      QStringLiteral("image.jpg"), QStringLiteral("image/jpeg")});
    }
    platform::HttpClient::shared().postMultipart(
        QUrl(url), parts, context(),
        [finish](const platform::HttpResponse &response) { deliverRaw(response, finish); });
}

void LQHttpDownload::download(const QString &action, const QVariantMap &param, Finish finish)
{
    send(Base::Main, action, param, std::move(finish));
}

void LQHttpDownload::eduDownload(const QString &action, const QVariantMap &param, Finish finish)
{
    send(Base::Live, action, param, std::move(finish));
}

void LQHttpDownload::reloginWithOtherRequest(const QString &action, const QVariantMap &param, Finish finish)
{
    relogin(Base::Main, action, param, finish);
}

void LQHttpDownload::educateReloginWithOtherRequest(const QString &action, const QVariantMap &param,
                                                    Finish finish)
{
    relogin(Base::Live, action, param, finish);
}

qint64 LQHttpDownload::statusOf(const QJsonDocument &json)
{
    if (!json.isObject())
        return 0;
    const auto value = json.object().value(QStringLiteral("status"));
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Huge or broken numbers are no status the server sends.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e15)
            return 0;
        return qint64(number);
    }
    if (value.isString()) {
        bool ok = false;
        const auto number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}

std::optional<QJsonObject> LQHttpDownload::acceptedReply(const QJsonDocument &json,
                                                         const std::optional<platform::Error> &error,
                                                         const std::function<void(const platform::Error &)> &failure)
{
    if (error) {
        if (failure)
            failure(*error);
        return std::nullopt;
    }
    const auto status = statusOf(json);
    if (status != 1) {
        if (failure)
            failure(OCServiceStatusCode::errorWithCode(status));
        return std::nullopt;
    }
    return json.object();
}

void LQHttpDownload::setHooks(Hooks installed)
{
    hooks() = std::move(installed);
}

void LQHttpDownload::resetHooks()
{
    hooks() = Hooks{};
    g_ownLogoutFlag = false;
}
