#include "platform/foundation/Sandbox.h"

#include "platform/foundation/Arguments.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace platform {

namespace {

QMutex &rootMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &explicitRoot()
{
    static QString root;
    return root;
}

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString below(const QString &relative)
{
    return ensured(QDir(Sandbox::root()).filePath(relative));
}

} // namespace

void Sandbox::setRoot(const QString &path)
{
    const QMutexLocker lock(&rootMutex());
    explicitRoot() = path.isEmpty() ? QString() : QDir(path).absolutePath();
}

void Sandbox::configureFromArguments(QStringList &arguments)
{
    const auto home = takeOption(arguments, QStringLiteral("--home"));
    if (!home.isNull())
        setRoot(home);
}

QString Sandbox::root()
{
    QString root;
    {
        const QMutexLocker lock(&rootMutex());
        root = explicitRoot();
    }
    if (root.isEmpty())
        root = qEnvironmentVariable("ORBIT_HOME");
    if (root.isEmpty()) {
        root = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                   .filePath(QStringLiteral("OrbitCampus"));
    }
    return ensured(root);
}

QString Sandbox::documents()
{
    return below(QStringLiteral("Documents"));
}

QString Sandbox::library()
{
    return below(QStringLiteral("Library"));
}

QString Sandbox::libraryCaches()
{
    return below(QStringLiteral("Library/Caches"));
}

QString Sandbox::libraryPreferences()
{
    return below(QStringLiteral("Library/Preferences"));
}

QString Sandbox::tmp()
{
    return below(QStringLiteral("tmp"));
}

QString Sandbox::safeFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() < 0x20 || c == QChar(0x7f))
            safe.append(QLatin1Char('_'));
        else
            safe.append(c);
    }
    // Leading dots would make "..", "." or hidden names.
    while (safe.startsWith(QLatin1Char('.')))
        safe.replace(0, 1, QLatin1Char('_'));
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    return safe.left(200);
}

} // namespace platform
