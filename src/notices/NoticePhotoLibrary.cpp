/*
 * Collects the paths of the images in the user's top-level albums on a pool thread. The finished
 * list returns to the main thread, where it is stored under the lock and announced by a signal.
 * Until then assets() gives an empty list.
 */
#include "notices/NoticePhotoLibrary.h"

#include "platform/foundation/Dispatch.h"
#include "platform/photos/PhotoLibrary.h"

#include <QPointer>
#include <QSet>
#include <QThreadPool>

NoticePhotoLibrary::NoticePhotoLibrary(QObject *parent)
    : QObject(parent)
{
}

bool NoticePhotoLibrary::isRefused()
{
    const auto status = platform::PhotoLibrary::authorizationStatus();
    return status == platform::PhotoLibrary::AuthorizationStatus::Denied
        || status == platform::PhotoLibrary::AuthorizationStatus::Restricted;
}

void NoticePhotoLibrary::loadAssets()
{
    {
        QMutexLocker lock(&m_mutex);
        m_assets.clear();
    }
    if (isRefused()) {
        // On refusal the signal is sent from inside this call, so listeners must be connected
        // before loadAssets is called.
        emit scanned();
        return;
    }
    auto &library = platform::PhotoLibrary::shared();
    // The albums are listed here; reading them goes to a worker.
    QList<platform::PhotoAssetCollection> albums = library.fetchTopLevelUserCollections();
    QPointer<NoticePhotoLibrary> self(this);
    QThreadPool::globalInstance()->start([self, albums, &library] {
        QStringList paths;
        QSet<QString> seen;
        platform::PhotoLibrary::FetchOptions options;
        options.ascendingByCreationDate = false;
        options.mediaType = platform::PhotoAsset::MediaType::Image;
        for (const auto &album : albums) {
            for (const auto &asset : library.fetchAssets(album, options)) {
                // A photo may be in several albums; its path is kept where first met, so albums a,
                // b and b, c give a, b, c.
                if (!seen.contains(asset.path())) {
                    seen.insert(asset.path());
                    paths.append(asset.path());
                }
            }
        }
        platform::dispatchMain([self, paths] {
            if (!self)
                return;
            {
                // The inner scope frees the lock before the signal: a slot that calls assets()
                // takes the same non-recursive mutex and would otherwise deadlock.
                QMutexLocker lock(&self->m_mutex);
                self->m_assets = paths;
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
