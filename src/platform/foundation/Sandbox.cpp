#include "platform/foundation/Sandbox.h"

#include "platform/foundation/Arguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Every folder from `top` down to `path` exists and is the owner's alone:
// the home holds the user's databases, defaults and caches, and a file made
// in it keeps whatever mode the process gives it.
bool makePrivate(const QString &top, const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    const QString cleanTop = QDir::cleanPath(top);
    QString folder = QDir::cleanPath(path);
    while (true) {
        if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
            return false;
        if (folder == cleanTop || !folder.startsWith(cleanTop + QLatin1Char('/')))
            return true;
        folder = QFileInfo(folder).path();
    }
}

QString ensured(const QString &path, const QString &top)
{
    auto &made = madeFolders();
    QByteArray nativeName;
    {
        const QMutexLocker lock(&made.mutex);
        nativeName = made.nativeNames.value(path);
    }
    if (!nativeName.isEmpty() && isFolder(nativeName))
        return path;
    if (!makePrivate(top, path))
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
    const QString root = rootPath();
    QString path = root;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return ensured(path + relative, root);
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
    const QString path = rootPath();
    return ensured(path, path);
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
