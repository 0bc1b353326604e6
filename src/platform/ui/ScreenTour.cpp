/*
 * Renders registered screens to PNG files, one after another. registerScreen() fills a shared map
 * with factories and optional stage steps; run() looks each name up, shows the screen in its own
 * window, lets it settle, stages it, settles again and grabs the picture. A screen that fails is
 * reported and skipped, and the rest still run.
 */
#include "platform/ui/ScreenTour.h"

#include "platform/ui/PhoneWindow.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <map>

namespace platform {

namespace {

struct Entry
{
    ScreenTour::Factory make;
    ScreenTour::Stage stage;
    int settleMs = 400;
};

// A function-local static is built on first use, so registering during static initialisation works
// whatever the order of the source files.
std::map<QString, Entry> &tourStops()
{
    static std::map<QString, Entry> entries;
    return entries;
}

void settle(int ms)
{
    // Runs a nested event loop rather than sleeping, so that timers, animations and paints go on
    // during the wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString fileNameFor(const QString &name)
{
    QString safe = name;
    static const QRegularExpression unsafe(QStringLiteral("[^\\w\\-.]"));
    safe.replace(unsafe, QStringLiteral("_"));
    // For example "a/b" becomes "a_b.png" and ".x" becomes "_.x.png"; an empty name becomes
    // "_.png".
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1Char('_'));
    return safe + QStringLiteral(".png");
}

} // namespace

void ScreenTour::registerScreen(const QString &name, Factory make, Stage stage, int settleMs)
{
    // Registering a name again replaces its earlier entry.
    tourStops()[name] = Entry{std::move(make), std::move(stage), settleMs};
}

QStringList ScreenTour::names()
{
    QStringList result;
    for (const auto &[name, entry] : tourStops())
        result.append(name);
    return result;
}

QStringList ScreenTour::run(const QStringList &names, const QString &folder, const QSize &screenSize, QStringList *errors)
{
    QStringList written;
    QDir().mkpath(folder);
    const QStringList wanted = names.isEmpty() ? ScreenTour::names() : names;
    for (const auto &name : wanted) {
        const auto it = tourStops().find(name);
        if (it == tourStops().end()) {
            if (errors)
                errors->append(QStringLiteral("unknown screen: %1").arg(name));
            continue;
        }
        PhoneWindow window(screenSize);
        auto *screen = it->second.make ? it->second.make() : nullptr;
        if (!screen) {
            if (errors)
                errors->append(QStringLiteral("screen %1 could not be made").arg(name));
            continue;
        }
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        settle(50);
        if (it->second.stage)
            it->second.stage(window);
        settle(it->second.settleMs);
        const QString path = QDir(folder).filePath(fileNameFor(name));
        if (window.grab().save(path))
            written.append(path);
        else if (errors)
            errors->append(QStringLiteral("could not write %1").arg(path));
        window.hide();
    }
    return written;
}

} // namespace platform
