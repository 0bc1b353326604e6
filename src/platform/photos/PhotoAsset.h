#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QMetaType>
#include <QSize>
#include <QString>

namespace platform {

// One picture (or video) of the photo library: a file in one of its folders.
// The identifier is the file's absolute path, which the upload also takes.
struct PhotoAsset
{
    enum class MediaType { Unknown = 0, Image = 1, Video = 2 };

    QString localIdentifier;
    MediaType mediaType = MediaType::Unknown;
    QDateTime creationDate;
    // As shown, EXIF orientation applied.
    QSize pixelSize;

    [[nodiscard]] bool isValid() const { return !localIdentifier.isEmpty(); }
    [[nodiscard]] QString path() const { return localIdentifier; }
    [[nodiscard]] bool operator==(const PhotoAsset &other) const { return localIdentifier == other.localIdentifier; }
};

inline size_t qHash(const PhotoAsset &asset, size_t seed = 0)
{
    return qHash(asset.localIdentifier, seed);
}

// An album: a folder of the library (a user album) or a smart album that
// gathers assets of every folder by a rule.
struct PhotoAssetCollection
{
    enum class Type { Album = 1, SmartAlbum = 2 };
    // The smart-album kinds, with the numbers pickers pass around.
    enum Subtype {
        AlbumRegular = 2,
        SmartAlbumPanoramas = 201,
        SmartAlbumFavorites = 203,
        SmartAlbumRecentlyAdded = 206,
        SmartAlbumBursts = 207,
        SmartAlbumUserLibrary = 209,
        SmartAlbumSelfPortraits = 210,
        SmartAlbumScreenshots = 211,
    };

    Type type = Type::Album;
    int subtype = AlbumRegular;
    QString localIdentifier;
    QString localizedTitle;
    QString folder; // user albums only

    [[nodiscard]] bool isValid() const { return !localIdentifier.isEmpty(); }
    [[nodiscard]] bool operator==(const PhotoAssetCollection &other) const
    {
        return localIdentifier == other.localIdentifier;
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::PhotoAsset)
