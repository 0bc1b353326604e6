#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The app's home: Documents/, Library/Caches/, Library/Preferences/, tmp/.
// Root: setRoot() > --home DIR > ORBIT_HOME > the user's data folder.
// Folders are created on first use.
class Sandbox final
{
public:
    static void setRoot(const QString &path);
    // Takes "--home DIR" out of the arguments when present.
    static void configureFromArguments(QStringList &arguments);

    [[nodiscard]] static QString root();
    [[nodiscard]] static QString documents();
    [[nodiscard]] static QString library();
    [[nodiscard]] static QString libraryCaches();
    [[nodiscard]] static QString libraryPreferences();
    [[nodiscard]] static QString tmp();

    // A name from outside (URL, reply, user id) reduced to a safe file name:
    // no separator, no "..", never empty.
    [[nodiscard]] static QString safeFileName(const QString &name);
};

} // namespace platform
