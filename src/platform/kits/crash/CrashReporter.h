#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The crash reporter: once started, a fatal signal writes a report (signal,
// time, backtrace) to Library/Caches/CrashReports/crash-<time>.txt, then the
// process dies as it would have. Start it once, on the main thread.
class CrashReporter final
{
public:
    static inline const QString kCrashModule = QStringLiteral("crash");

    // `modules` names the reporting modules; only the crash module exists.
    static void startWithModules(const QStringList &modules);
    [[nodiscard]] static bool isStarted();
    [[nodiscard]] static QString reportFolder();
    // Reports left by earlier runs, oldest first.
    [[nodiscard]] static QStringList pendingReports();
};

} // namespace platform
