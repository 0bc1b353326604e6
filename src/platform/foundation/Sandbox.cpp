#include "platform/foundation/Sandbox.h"

#include "platform/foundation/Arguments.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <sys/stat.h>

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

// Folders made so far, with their native names. A lookup of one of them
// costs a single stat instead of a mkpath; a folder deleted while running
// (the cache clean-up removes folders) fails the stat and is made again.
struct MadeFolders
{
    QMutex mutex;
    QHash<QString, QByteArray> nativeNames;
};

MadeFolders &madeFolders()
{
    static MadeFolders folders;
    return folders;
}

bool isFolder(const QByteArray &nativeName)
{
    struct stat info {};
    return ::stat(nativeName.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString ensured(const QString &path)
{
    auto &made = madeFolders();
    QByteArray nativeName;
    {
        const QMutexLocker lock(&made.mutex);
        nativeName = made.nativeNames.value(path);
    }
    if (!nativeName.isEmpty() && isFolder(nativeName))
        return path;
    if (!QDir().mkpath(path))
        return path; // not remembered: the next lookup tries again
    const QMutexLocker lock(&made.mutex);
    made.nativeNames.insert(path, QFile::encodeName(path));
    return path;
}

QString rootPath()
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
    return root;
}

// Making the folder makes the root too, so only the folder is checked.
QString below(const QString &relative)
{
    QString path = rootPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return ensured(path + relative);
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
    return ensured(rootPath());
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
