#pragma once

#include "platform/foundation/Error.h"
#include "platform/photos/PhotoAsset.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// The phone's photo library, standing on folders of pictures: the sandbox's
// camera roll (Documents/DCIM, where saved pictures go) and any folder the
// user adds. Pictures are read with their EXIF orientation applied, and
// decoded straight at the size asked for, never at full size first.
class PhotoLibrary final : public QObject
{
    Q_OBJECT

public:
    enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    enum class ContentMode { AspectFit, AspectFill };
    using ImageResult = std::function<void(const QImage &image)>;
    using SaveCompletion = std::function<void(const std::optional<Error> &error)>;

    static const QString kSavedPhotosTitle; // "相机胶卷"
    static constexpr int kErrorSaveFailed = -3301;

    // One library for the whole app, made on first use.
    [[nodiscard]] static PhotoLibrary &shared();

    // Authorized unless a test or the user's settings say otherwise.
    [[nodiscard]] static AuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(AuthorizationStatus status);

    [[nodiscard]] QString savedPhotosFolder() const;
    [[nodiscard]] QStringList folders() const;
    void addFolder(const QString &folder);
    void removeFolder(const QString &folder);

    // Smart albums of a kind (at most one each) and the folders as albums.
    [[nodiscard]] QList<PhotoAssetCollection> fetchSmartAlbums(int subtype) const;
    [[nodiscard]] QList<PhotoAssetCollection> fetchTopLevelUserCollections() const;
    struct FetchOptions
    {
        bool ascendingByCreationDate = true;
        std::optional<PhotoAsset::MediaType> mediaType; // none: images and videos
    };
    [[nodiscard]] QList<PhotoAsset> fetchAssets(const PhotoAssetCollection &collection,
                                                const FetchOptions &options) const;
    [[nodiscard]] QList<PhotoAsset> fetchAssets(const PhotoAssetCollection &collection) const
    {
        return fetchAssets(collection, FetchOptions{});
    }
    // The asset of one file, read from its header.
    [[nodiscard]] static PhotoAsset assetForFile(const QString &path);

    // Decodes on a worker; the result comes on the main thread, while
    // `context` lives. A null image when the file cannot be read. Videos
    // give their first frame only where a decoder exists, else null.
    int requestImage(const PhotoAsset &asset, const QSize &targetPixels, ContentMode mode, const QObject *context,
                     ImageResult result);
    void cancelImageRequest(int requestId);
    // The same work on the calling thread.
    [[nodiscard]] static QImage imageForAsset(const PhotoAsset &asset, const QSize &targetPixels, ContentMode mode);
    // The size a picture of `shown` pixels is decoded at for a target.
    [[nodiscard]] static QSize decodeSize(const QSize &shown, const QSize &targetPixels, ContentMode mode);

    // Writes the picture as a JPEG into the camera roll, off the main thread.
    void saveImage(const QImage &image, const QObject *context, SaveCompletion completion);

signals:
    void libraryChanged();

private:
    PhotoLibrary();
    [[nodiscard]] QList<PhotoAsset> allAssets() const;
    [[nodiscard]] static QList<PhotoAsset> assetsInFolder(const QString &folder);

    QStringList m_addedFolders;
    int m_nextRequest = 0;
    QSet<int> m_pending;
};

} // namespace platform
