#include "platform/foundation/AppModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

void *appModuleEntry(const char *fileName, const char *builtPath, const char *entry, const char *what)
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(fileName));
    candidates << QString::fromUtf8(builtPath);
    QByteArray errors;
    for (const auto &path : std::as_const(candidates)) {
        if (!QFileInfo::exists(path))
            continue;
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *error = dlerror();
            errors += error ? error : "unknown error";
            continue;
        }
        if (void *function = dlsym(handle, entry))
            return function;
        errors += path.toUtf8() + " has no " + entry;
    }
    qWarning("%s unavailable: %s", what, errors.isEmpty() ? "the module is missing" : errors.constData());
    return nullptr;
}

} // namespace platform
