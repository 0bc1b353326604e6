/*
 * Sends a screen's form and sorts the reply into three cases: a transport error, a status other
 * than 1, and success. The first two end in a toast on the screen, the third in the caller's
 * `done`. accepted() applies the same test to a reply the screen fetched itself, but says nothing
 * about a bad status.
 */
#include "ui/ScreenRequest.h"

#include "platform/ui/ViewController.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenLook.h"

#include <QPointer>

namespace ScreenRequest {

void sendForm(platform::ViewController *screen, const QString &action, const QVariantMap &form, FailureText failure,
              std::function<void(const QJsonDocument &json)> done)
{
    // The reply can come after the screen has closed; the QPointer is then null and the reply is
    // dropped, with neither toast nor `done`.
    QPointer<platform::ViewController> self(screen);
    LQHttpDownload::download(action, form,
                             [self, failure = std::move(failure), done = std::move(done)](
                                 const QByteArray &, const QJsonDocument &json,
                                 const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 // Checked before the status, because a failed transfer has no
                                 // reply to judge.
                                 if (error) {
                                     ScreenLook::showToast(self->view(), error->domain);
                                     return;
                                 }
                                 if (const auto status = LQHttpDownload::statusOf(json); status != 1) {
                                     ScreenLook::showToast(self->view(), failure(status));
                                     return;
                                 }
                                 // Called without a check for an empty function, so callers must
                                 // pass one.
                                 done(json);
                             });
}

void sendForm(platform::ViewController *screen, const QString &action, const QVariantMap &form,
              const QString &failure, std::function<void(const QJsonDocument &json)> done)
{
    // Wraps the fixed text so that every status gives the same message.
    sendForm(screen, action, form, [failure](qint64) { return failure; }, std::move(done));
}

bool accepted(platform::ViewController *screen, const QJsonDocument &json, const std::optional<platform::Error> &error)
{
    // `screen` is used unchecked here, so the caller must make sure it is still alive.
    if (error) {
        ScreenLook::showToast(screen->view(), error->domain);
        return false;
    }
    return LQHttpDownload::statusOf(json) == 1;
}

} // namespace ScreenRequest
