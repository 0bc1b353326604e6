#include "notices/NoticePhotoLibrary.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

NoticePhotoLibrary::NoticePhotoLibrary(QObject *parent)
    : QObject(parent)
{
}

NoticePhotoLibrary::~NoticePhotoLibrary()
{
    // A scan still running holds only a guarded pointer.
}

QString NoticePhotoLibrary::folder()
{
    const auto configured = qEnvironmentVariable("ORBIT_PHOTOS");
    return configured.isEmpty() ? QDir(platform::Sandbox::documents()).filePath(QStringLiteral("Photos")) : configured;
}

void NoticePhotoLibrary::loadAssets()
{
    {
        QMutexLocker lock(&m_mutex);
        m_assets.clear();
        m_refused = false;
    }
    QPointer<NoticePhotoLibrary> self(this);
    const auto root = folder();
    QThreadPool::globalInstance()->start([self, root] {
        QFileInfoList files;
        const QDir dir(root);
        const bool readable = dir.exists() && dir.isReadable();
        if (readable) {
            QDirIterator it(root, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                files.append(it.fileInfo());
            }
        }
        std::sort(files.begin(), files.end(),
                  [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
        QStringList paths;
        for (const auto &file : files)
            paths.append(file.absoluteFilePath());
        platform::dispatchMain([self, paths, readable] {
            if (!self)
                return;
            {
                QMutexLocker lock(&self->m_mutex);
                self->m_assets = paths;
                self->m_refused = !readable;
            }
            emit self->scanned();
        });
    });
}

QStringList NoticePhotoLibrary::assets() const
{
    QMutexLocker lock(&m_mutex);
    return m_assets;
}

bool NoticePhotoLibrary::isRefused() const
{
    QMutexLocker lock(&m_mutex);
    return m_refused;
}
