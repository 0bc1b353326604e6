#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QJsonDocument;

namespace platform {
class ViewController;
} // namespace platform

// A form a screen sends to the school server, where all the screen does with
// a refusal is say so.
namespace ScreenRequest {

// The toast's text for a reply whose status is not 1.
using FailureText = std::function<QString(qint64 status)>;

// Sends `form` to `action`. `done` runs with the reply when its status is 1,
// and only while `screen` is open; otherwise the screen's toast says what went
// wrong: a transport error its own message, any other status `failure`'s text.
void sendForm(platform::ViewController *screen, const QString &action, const QVariantMap &form, FailureText failure,
              std::function<void(const QJsonDocument &json)> done);
void sendForm(platform::ViewController *screen, const QString &action, const QVariantMap &form,
              const QString &failure, std::function<void(const QJsonDocument &json)> done);

// Whether `screen` is to use a reply it asked for itself: not after a
// transport error, which its toast tells, nor, in silence, with any status
// but 1.
[[nodiscard]] bool accepted(platform::ViewController *screen, const QJsonDocument &json,
                            const std::optional<platform::Error> &error);

} // namespace ScreenRequest
