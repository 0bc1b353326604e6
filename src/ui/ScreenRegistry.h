#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {
class ViewController;
} // namespace platform

// Where the shell, a tile, a push or another feature gets a screen of a
// subsystem it does not link against: each feature registers its screens
// by class name ("LQGradeNoticeTViewController") at start-up.
class ScreenRegistry final
{
public:
    // `arguments` carries what the opener knows (ids, records as maps,
    // flags such as "isDismiss"); a factory reads what it needs.
    using Factory = std::function<platform::ViewController *(const QVariantMap &arguments)>;

    // Returns the factory it replaces (empty if none), so that a wrapper can
    // hand on to it.
    static Factory registerScreen(const QString &className, Factory factory);
    [[nodiscard]] static bool hasScreen(const QString &className);
    [[nodiscard]] static QStringList registeredScreens();

    // A new screen of the class; until the feature exists, a plain screen
    // titled `placeholderTitle` saying "即将开放". The caller owns it.
    [[nodiscard]] static platform::ViewController *make(const QString &className,
                                                        const QVariantMap &arguments = {},
                                                        const QString &placeholderTitle = {});
};
