#include "platform/media/Multimedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

namespace {

constexpr char kModuleFile[] = ORBIT_MULTIMEDIA_MODULE_FILE;
constexpr char kEntry[] = "orbitMultimedia";

Multimedia *open()
{
    // Beside the program first; else where this build put it (tests and
    // tools run from folders of their own).
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kModuleFile));
    candidates << QStringLiteral(ORBIT_MULTIMEDIA_MODULE_PATH);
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
        if (auto *entry = reinterpret_cast<OrbitMultimediaEntry *>(dlsym(handle, kEntry)))
            return entry();
        errors += path.toUtf8() + " has no " + kEntry;
    }
    qWarning("Sound and camera devices unavailable: %s",
             errors.isEmpty() ? "the multimedia module is missing" : errors.constData());
    return nullptr;
}

} // namespace

Multimedia *multimedia()
{
    static Multimedia *const devices = open();
    return devices;
}

} // namespace platform
