#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QList>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

struct TCHttpDownloadTask;

// The single road from the screens to the school server (main base) and the
// live server (live base): form POST, reachability gate, JSON reply, forced
// logout on -502 and silent re-login with one replay on -500. A silent
// re-login the server refuses (a JSON answer whose status is not 1) ends the
// sign-in as -502 does, with that status's message.
//
// `finish` runs on the main thread with the reply bytes, the parsed JSON (a
// null document when the body is not JSON) and an error. Errors the layer
// makes carry the user message as domain and the status (100 for network
// failures) as code; a transport failure of the re-login or its replay passes
// the HTTP client's own error. `finish` may never come: not on a forced
// logout or a refused re-login that ends the sign-in, and not on -500 when
// no login name or password is stored. After a forced logout (until the next
// login) -502 and -500 replies, and further refused re-logins, reach `finish`
// like any other. When the network is known to be down it is called before
// the entry returns.
class LQHttpDownload final
{
public:
    using Finish = std::function<void(const QByteArray &data, const QJsonDocument &json,
                                      const std::optional<platform::Error> &error)>;

    static LQHttpDownload &shareManager();
    // Kept for callers that queue requests themselves; the layer neither reads nor fills it.
    [[nodiscard]] QList<TCHttpDownloadTask> &taskQueue();

    // The layer starts the monitor itself on its first request.
    static void startNetworkingMonitor() {}

    static void download(const QString &action, const QVariantMap &param, Finish finish);
    static void eduDownload(const QString &action, const QVariantMap &param, Finish finish);

    // A multipart POST of the form to `url` as given, with `image` (when not
    // null) as the JPEG file part "image" ("image.jpg"). No base, no
    // reachability gate, no re-login or forced logout: `finish` receives the
    // reply bytes and JSON, or the HTTP client's own error.
    static void downloadParamImage(const QString &url, const QVariantMap &param, const QImage &image,
                                   Finish finish);

    // Called by the layer itself on a -500 reply.
    static void reloginWithOtherRequest(const QString &action, const QVariantMap &param, Finish finish);
    static void educateReloginWithOtherRequest(const QString &action, const QVariantMap &param,
                                               Finish finish);

    // The reply's integer "status" (a number or a numeric text); 0 when the
    // reply is not a JSON object or has none.
    [[nodiscard]] static qint64 statusOf(const QJsonDocument &json);

    // For callers that want a success and nothing else: the reply object when
    // the request went through and its status is 1. Otherwise `failure` (when
    // given) receives the layer's error or the status's message, and the
    // result is empty.
    [[nodiscard]] static std::optional<QJsonObject> acceptedReply(
        const QJsonDocument &json, const std::optional<platform::Error> &error,
        const std::function<void(const platform::Error &)> &failure);

    // What the layer needs from the app shell, installed at start-up. Until
    // then the layer keeps its own logout flag. The "下线通知" alert is the
    // layer's own (one "确定" button, no action); it says why the sign-in
    // ended (the status's message).
    struct Hooks
    {
        std::function<bool()> isLogout;
        std::function<void(bool)> setIsLogout;
        // Main base: a new login screen becomes the window's root.
        std::function<void()> showLoginScreen;
        // Live base: the full sign-out, which also puts the login screen in place.
        std::function<void()> logoutService;
        // Main base: a silent re-login gave the app a new session, before the
        // request is replayed; what is registered per session (the phone's
        // push alias and tags) is registered again.
        std::function<void()> signedInAgain;
    };
    static void setHooks(Hooks hooks);
    static void resetHooks();

    static constexpr int kNetworkErrorCode = 100;
    static inline const QString kLoginAction = QStringLiteral("user_login.action");
    static inline const QString kForcedLogoutTitle = QStringLiteral("下线通知");
    static inline const QString kForcedLogoutButton = QStringLiteral("确定");
    static constexpr qint64 kNotLoggedInStatus = -500;
    static constexpr qint64 kForcedLogoutStatus = -502;

    LQHttpDownload(const LQHttpDownload &) = delete;
    LQHttpDownload &operator=(const LQHttpDownload &) = delete;
    ~LQHttpDownload();

private:
    LQHttpDownload();
    struct Private;
    std::unique_ptr<Private> d;
};
