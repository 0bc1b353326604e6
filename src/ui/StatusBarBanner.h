#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <functional>
#include <optional>

class QJsonDocument;

// The dark banner over the status bar that reports publishing which goes on
// after its screen has closed: without a time limit while it runs, then
// the outcome for 1.5 seconds. One banner at a time; a new one replaces it.
class StatusBarBanner final
{
public:
    StatusBarBanner() = delete;

    static void show(const QString &message);                   // stays
    static void showFor(const QString &message, int milliseconds = 1500);
    static void dismiss();
    // What the banner shows now (empty when none); the last message shown.
    [[nodiscard]] static QString current();
    [[nodiscard]] static QString last();

    // The reply to a post published behind its screen: the banner says how it
    // went and `toast` (which shows it on the screen while the screen is
    // there) says it briefly. Answers whether the server took the post.
    static bool reportPublish(const QJsonDocument &json, const std::optional<platform::Error> &error,
                              const std::function<void(const QString &)> &toast);
};
