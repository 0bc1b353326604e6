#pragma once

#include <QString>

namespace platform {

// The usage-analytics kit: started with an app key and a version, it writes
// page begin/end and events as JSON lines to Library/Caches/analytics.log.
// Main thread only. The app key is never written.
class Analytics final
{
public:
    struct Config
    {
        QString appKey;
        QString appVersion;
    };

    static void setLogEnabled(bool enabled);
    static void startWithConfigure(const Config &config);
    [[nodiscard]] static bool isStarted();

    static void beginLogPageView(const QString &pageName);
    static void endLogPageView(const QString &pageName);
    static void event(const QString &eventId);

    [[nodiscard]] static QString logFilePath();
    static inline const QString kFileName = QStringLiteral("analytics.log");
};

} // namespace platform
