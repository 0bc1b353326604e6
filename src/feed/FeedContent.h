#pragma once

#include "service/LQSmallVideoModel.h"

#include <QString>
#include <QStringList>

#include <optional>

// A class-circle post's stored content as the lists show it: the words, the
// pictures with their thumbnails, or one clip. The post record and the
// growth record read it alike, apart from two rules of older posts.
struct FeedContent
{
    // How an older post ([text, picture, ...]) names its thumbnails.
    enum class LegacyThumbnails {
        WidthQuery,      // web addresses get "?w=200", paths "thumbnail_" before the file name
        ThumbnailPrefix, // every picture gets "thumbnail_" before the file name
    };
    // Whether the product-name fallback also needs the post to have no clip.
    enum class Fallback { WithoutPictures, WithoutPicturesOrClip };

    QString text;
    QStringList images;
    QStringList thumbnails;
    std::optional<LQSmallVideoModel> video;
    QString videoThumbnail;

    [[nodiscard]] static FeedContent decode(const QString &content, LegacyThumbnails legacy, Fallback fallback);
    // "thumbnail_" before the last path component ("a/b.jpg" -> "a/thumbnail_b.jpg", "b.jpg" -> "/thumbnail_b.jpg").
    [[nodiscard]] static QString prefixedThumbnail(const QString &path);

    static inline const QString kSharedPictures = QStringLiteral("分享了图片");
    static inline const QString kSharedVideo = QStringLiteral("分享了视频");
    static inline const QString kProductName = QStringLiteral("岚河云苑");
};
