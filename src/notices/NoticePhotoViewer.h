#pragma once

#include <QList>
#include <QString>

class OCContentModel;

namespace platform {
class ImageView;
class ViewController;
} // namespace platform

// Opens the full-screen photo viewer over a screen at one picture.
class NoticePhotoViewer final
{
public:
    struct Photo
    {
        QString thumbnailUrl;
        QString originalUrl;
        platform::ImageView *sourceView = nullptr;
    };
    static void present(platform::ViewController *from, const QList<Photo> &photos, int index);
    // A notice body's pictures, each opening from its thumbnail (the picture
    // itself where the thumbnail is missing) and from the view showing it.
    static void presentContent(platform::ViewController *from, const OCContentModel &content, int index,
                               const QList<platform::ImageView *> &views);
    // The photos and index of the last opening (for tests).
    [[nodiscard]] static QList<Photo> lastPhotos();
    [[nodiscard]] static int lastIndex();
};
