#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class PhoneWindow;
class ViewController;

// Screens anyone can look at without a display: each registered screen is
// shown alone in an offscreen phone window and written to <name>.png.
class ScreenTour final
{
public:
    using Factory = std::function<ViewController *()>;
    // Runs once the screen is shown (to open an alert, fill a list, ...).
    using Stage = std::function<void(PhoneWindow &window)>;

    static void registerScreen(const QString &name, Factory make, Stage stage = {}, int settleMs = 400);
    [[nodiscard]] static QStringList names();

    // Renders the named screens (all when `names` is empty) into `folder`;
    // answers the files written. Unknown names are reported in `errors`.
    static QStringList run(const QStringList &names, const QString &folder, const QSize &screenSize,
                           QStringList *errors = nullptr);
};

} // namespace platform
