/*
 * Presents folders on disk as albums of assets and decodes their pictures. Nothing scanned is
 * cached: a fetch walks the folders again, reads each picture's header, then filters and sorts, so
 * it costs more as folders grow. Decoding and saving run on the global thread pool and hand their
 * outcome back through dispatchMain. The list of added folders and the set of pending requests
 * have no lock, so the methods that use them belong on the main thread; the workers touch neither.
 */
#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

const QString PhotoLibrary::kSavedPhotosTitle = QStringLiteral("相机胶卷");

namespace {

// One value for the process, as its accessors are static; atomic so that threads can read and set
// it without a lock.
std::atomic<int> g_status{int(PhotoLibrary::AuthorizationStatus::Authorized)};

constexpr int kRecentDays = 30;

// Compared with a suffix already in lower case, so entries must be lower case too.
const QStringList &videoSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return suffixes;
}

// Asks Qt once and keeps the answer; which formats count as images depends on the image plugins
// installed.
bool isImageSuffix(const QString &suffix)
{
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(suffix.toLower().toLatin1());
}

struct SmartAlbum
{
    int subtype;
    const char *title;
};

// The kinds fetchSmartAlbums can answer; a subtype without a row here gives an empty list. Titles
// are UTF-8.
const SmartAlbum kSmartAlbums[] = {
    {PhotoAssetCollection::SmartAlbumUserLibrary, "所有照片"},
    {PhotoAssetCollection::SmartAlbumPanoramas, "全景照片"},
    {PhotoAssetCollection::SmartAlbumBursts, "连拍快照"},
    {PhotoAssetCollection::SmartAlbumFavorites, "个人收藏"},
    {PhotoAssetCollection::SmartAlbumRecentlyAdded, "最近添加"},
    {PhotoAssetCollection::SmartAlbumSelfPortraits, "自拍"},
    {PhotoAssetCollection::SmartAlbumScreenshots, "屏幕快照"},
};

bool belongsToSmartAlbum(int subtype, const PhotoAsset &asset)
{
    switch (subtype) {
    case PhotoAssetCollection::SmartAlbumUserLibrary:
        return true;
    case PhotoAssetCollection::SmartAlbumPanoramas:
        // An unknown size is -1 x -1, and -1 >= -2 would pass as a panorama, hence the height
        // check.
        return asset.mediaType == PhotoAsset::MediaType::Image && asset.pixelSize.height() > 0
            && asset.pixelSize.width() >= 2 * asset.pixelSize.height();
    case PhotoAssetCollection::SmartAlbumRecentlyAdded:
        // daysTo counts calendar days: a picture dated 30 days back is in, 31 days back is out. A
        // date in the future gives a negative count and is in.
        return asset.creationDate.isValid()
            && asset.creationDate.daysTo(QDateTime::currentDateTime()) <= kRecentDays;
    default:
        // Bursts, favourites, selfies and screenshots: the files carry no mark of them.
        return false;
    }
}

} // namespace

PhotoLibrary &PhotoLibrary::shared()
{
    // Allocated once and never deleted, so the `this` held by pool jobs stays valid until the
    // process ends.
    static PhotoLibrary *library = new PhotoLibrary;
    return *library;
}

PhotoLibrary::PhotoLibrary() = default;

PhotoLibrary::AuthorizationStatus PhotoLibrary::authorizationStatus()
{
    return AuthorizationStatus(g_status.load());
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status)
{
    g_status = int(status);
}

QString PhotoLibrary::savedPhotosFolder() const
{
    return QDir(Sandbox::documents()).filePath(QStringLiteral("DCIM"));
}

// The camera roll comes first even when nothing was added, and appears once even when it was also
// added by hand. Without that check allAssets would list its pictures twice.
QStringList PhotoLibrary::folders() const
{
    QStringList result{savedPhotosFolder()};
    for (const auto &folder : m_addedFolders) {
        if (!result.contains(folder))
            result.append(folder);
    }
    return result;
}

void PhotoLibrary::addFolder(const QString &folder)
{
    // Stored as an absolute path so that a relative and an absolute spelling of a folder match,
    // here and in removeFolder.
    const QString path = QFileInfo(folder).absoluteFilePath();
    if (m_addedFolders.contains(path))
        return;
    m_addedFolders.append(path);
    emit libraryChanged();
}

void PhotoLibrary::removeFolder(const QString &folder)
{
    if (m_addedFolders.removeAll(QFileInfo(folder).absoluteFilePath()) > 0)
        emit libraryChanged();
}

// The identifier is set last, so each early return hands back an asset whose isValid() is false.
// Callers use that to skip files that are neither videos nor readable images. Videos are
// recognised by suffix alone and keep an empty pixel size.
PhotoAsset PhotoLibrary::assetForFile(const QString &path)
{
    const QFileInfo info(path);
    PhotoAsset asset;
    if (!info.isFile())
        return asset;
    const QString suffix = info.suffix().toLower();
    if (videoSuffixes().contains(suffix)) {
        asset.mediaType = PhotoAsset::MediaType::Video;
    } else if (isImageSuffix(suffix)) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (!reader.canRead())
            return asset;
        // size() reports the picture as stored, whatever auto-transform says. The Rotate90 bit is
        // also set for 270 degrees and the mirrored quarter turns, so a stored 4032x3024 turned
        // either way becomes 3024x4032.
        QSize size = reader.size();
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        asset.mediaType = PhotoAsset::MediaType::Image;
        asset.pixelSize = size;
    } else {
        return asset;
    }
    asset.localIdentifier = info.absoluteFilePath();
    // Copies keep a picture's modification time, not its birth time.
    asset.creationDate = info.lastModified();
    return asset;
}

// Looks at the folder's own files, not its subfolders, so adding both a folder and its subfolder
// lists no file twice. The order is whatever the file system gives; fetchAssets sorts. A missing
// folder gives an empty list.
QList<PhotoAsset> PhotoLibrary::assetsInFolder(const QString &folder)
{
    QList<PhotoAsset> assets;
    QDirIterator it(folder, QDir::Files | QDir::Readable);
    while (it.hasNext()) {
        const PhotoAsset asset = assetForFile(it.next());
        if (asset.isValid())
            assets.append(asset);
    }
    return assets;
}

QList<PhotoAsset> PhotoLibrary::allAssets() const
{
    QList<PhotoAsset> assets;
    for (const auto &folder : folders())
        assets.append(assetsInFolder(folder));
    return assets;
}

QList<PhotoAssetCollection> PhotoLibrary::fetchSmartAlbums(int subtype) const
{
    for (const auto &album : kSmartAlbums) {
        if (album.subtype != subtype)
            continue;
        PhotoAssetCollection collection;
        collection.type = PhotoAssetCollection::Type::SmartAlbum;
        collection.subtype = subtype;
        collection.localIdentifier = QStringLiteral("smart/%1").arg(subtype);
        collection.localizedTitle = QString::fromUtf8(album.title);
        return {collection};
    }
    return {};
}

QList<PhotoAssetCollection> PhotoLibrary::fetchTopLevelUserCollections() const
{
    QList<PhotoAssetCollection> result;
    for (const auto &folder : folders()) {
        PhotoAssetCollection collection;
        collection.type = PhotoAssetCollection::Type::Album;
        collection.subtype = PhotoAssetCollection::AlbumRegular;
        collection.folder = folder;
        // The prefix keeps folder identifiers apart from the "smart/209" form, since collections
        // are compared by identifier alone.
        collection.localIdentifier = QStringLiteral("album/") + folder;
        collection.localizedTitle = folder == savedPhotosFolder() ? kSavedPhotosTitle : QFileInfo(folder).fileName();
        result.append(collection);
    }
    return result;
}

QList<PhotoAsset> PhotoLibrary::fetchAssets(const PhotoAssetCollection &collection, const FetchOptions &options) const
{
    QList<PhotoAsset> assets;
    if (collection.type == PhotoAssetCollection::Type::Album) {
        assets = assetsInFolder(collection.folder);
    } else {
        for (const auto &asset : allAssets()) {
            if (belongsToSmartAlbum(collection.subtype, asset))
                assets.append(asset);
        }
    }
    // Without a media type both images and videos stay.
    if (options.mediaType) {
        assets.erase(std::remove_if(assets.begin(), assets.end(),
                                    [&](const PhotoAsset &asset) { return asset.mediaType != *options.mediaType; }),
                     assets.end());
    }
    // Equal dates fall back to the path, ascending in either direction, so repeated fetches give
    // the same order although the scan order is not fixed.
    std::stable_sort(assets.begin(), assets.end(), [&](const PhotoAsset &a, const PhotoAsset &b) {
        if (a.creationDate != b.creationDate)
            return options.ascendingByCreationDate ? a.creationDate < b.creationDate : a.creationDate > b.creationDate;
        return a.localIdentifier < b.localIdentifier;
    });
    return assets;
}

// Scales down only: the factor is capped at 1. For 4000x3000 shown and a 400x400 target, fit takes
// min(0.1, 0.133) and gives 400x300; fill takes the larger and gives 533x400. An empty target
// means full size. The floor of 1 matters for thin strips: 10000x10 fitted into 100x100 would
// round to a height of 0.
QSize PhotoLibrary::decodeSize(const QSize &shown, const QSize &targetPixels, ContentMode mode)
{
    if (shown.isEmpty())
        return {};
    if (targetPixels.isEmpty())
        return shown;
    const double sx = double(targetPixels.width()) / shown.width();
    const double sy = double(targetPixels.height()) / shown.height();
    const double scale = std::min(1.0, mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy));
    return {std::max(1, int(std::lround(shown.width() * scale))), std::max(1, int(std::lround(shown.height() * scale)))};
}

QImage PhotoLibrary::imageForAsset(const PhotoAsset &asset, const QSize &targetPixels, ContentMode mode)
{
    if (asset.mediaType != PhotoAsset::MediaType::Image)
        return {};
    QImageReader reader(asset.path());
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize shown = stored;
    if (sideways)
        shown.transpose();
    // The size is worked out upright, then turned back. A stored 4000x3000 lying sideways is shown
    // as 3000x4000; fitting 300x300 gives 225x300, so the reader is asked for 300x225.
    QSize decode = decodeSize(shown, targetPixels, mode);
    // The reader scales the picture as stored, before turning it upright.
    if (sideways)
        decode.transpose();
    if (decode != stored)
        reader.setScaledSize(decode);
    return reader.read();
}

int PhotoLibrary::requestImage(const PhotoAsset &asset, const QSize &targetPixels, ContentMode mode,
                               const QObject *context, ImageResult result)
{
    const int id = ++m_nextRequest;
    // Registered before the job starts, so the completion is sure to find the id unless it was
    // cancelled.
    m_pending.insert(id);
    // Becomes null when the context is destroyed. A null context is null from the start, so its
    // result is never delivered.
    QPointer<const QObject> guard(context);
    QThreadPool::globalInstance()->start([this, id, asset, targetPixels, mode, guard, result = std::move(result)] {
        const QImage image = imageForAsset(asset, targetPixels, mode);
        dispatchMain([this, id, image, guard, result] {
            // The id is removed before the guard is tested, so requests whose context has died do
            // not pile up in the set.
            if (!m_pending.remove(id) || !guard)
                return;
            if (result)
                result(image);
        });
    });
    return id;
}

// Withholds the result but does not stop the decoding. An id that is finished or unknown is
// ignored.
void PhotoLibrary::cancelImageRequest(int requestId)
{
    m_pending.remove(requestId);
}

void PhotoLibrary::saveImage(const QImage &image, const QObject *context, SaveCompletion completion)
{
    QPointer<const QObject> guard(context);
    const QString folder = savedPhotosFolder();
    QThreadPool::globalInstance()->start([this, image, folder, guard, completion = std::move(completion)] {
        std::optional<Error> error;
        // The time has only whole seconds; the eight random characters keep pictures saved in the
        // same second apart.
        const QString name = QStringLiteral("IMG_%1_%2.jpg")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")),
                                      QUuid::createUuid().toString(QUuid::Id128).left(8));
        if (image.isNull() || !QDir().mkpath(folder)) {
            error = Error{QStringLiteral("PhotoLibrary"), kErrorSaveFailed, {}};
        } else {
            // QSaveFile writes to a temporary file that commit() renames, so a failed write leaves
            // no half-written picture for a scan to find. The tests below must stay in this order:
            // open, write, commit.
            QSaveFile file(QDir(folder).filePath(name));
            QImageWriter writer(&file, "jpg");
            writer.setQuality(92);
            if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit())
                error = Error{QStringLiteral("PhotoLibrary"), kErrorSaveFailed, {}};
        }
        // Listeners hear of the new picture even if the context has gone, and before the
        // completion runs.
        dispatchMain([this, error, guard, completion] {
            if (!error)
                emit libraryChanged();
            if (guard && completion)
                completion(error);
        });
    });
}

} // namespace platform
