/*
 * Sends the login form to the school server and turns the answer into a status or a message.
 * postLogin() is the bare exchange; signIn() builds on it, checking first that a completion is
 * installed, then posting, then running the completion and reporting through `done`. The
 * completion is one function shared by the whole process and must be set before signIn() is
 * called.
 */
#include "ui/ShellSignIn.h"

#include "platform/foundation/Digest.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"

#include <QVariant>

namespace {

ShellSignIn::Completion &interactiveCompletion()
{
    static ShellSignIn::Completion completion;
    return completion;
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
        // A failed request has no reply to read, so status 0 and an empty object stand in; callers
        // test `error` before the status.
        if (error) {
            finish(0, {}, error);
            return;
        }
        finish(LQHttpDownload::statusOf(json), json.object(), std::nullopt);
    });
}

void ShellSignIn::setInteractiveCompletion(Completion completion)
{
    interactiveCompletion() = std::move(completion);
}

bool ShellSignIn::hasInteractiveCompletion()
{
    return bool(interactiveCompletion());
}

void ShellSignIn::signIn(const QString &userName, const QString &password,
                         std::function<void(const std::optional<QString> &)> done)
{
    // Without the sign-in screen's steps a login would leave the app half signed in.
    if (!interactiveCompletion()) {
        // Refused before anything is posted; `done` runs before signIn() returns.
        done(kNoCompletion);
        return;
    }
    postLogin(userName, password, [userName, password, done](qint64 status, const QJsonObject &reply,
                                                              const std::optional<platform::Error> &error) {
        if (error) {
            // The error's domain serves as the message to show.
            done(error->domain);
            return;
        }
        // Only 1 is a successful login; any other status is turned into its description and the
        // completion is not run.
        if (status != 1) {
            done(OCServiceStatusCode::descriptionWithCode(status));
            return;
        }
        // Runs before `done`, so a caller told of success can count on the completion having been
        // called.
        interactiveCompletion()(userName, password, reply);
        done(std::nullopt);
    });
}
