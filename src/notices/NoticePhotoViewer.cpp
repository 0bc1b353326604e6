/*
 * Opens the full-screen viewer on a list of pictures and remembers the list and index of that
 * opening. The pictures of a notice body are first paired with their thumbnails and views, then
 * take the same way through present, which checks the index.
 */
#include "notices/NoticePhotoViewer.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "service/OCContentModel.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoModel.h"

#include <QUrl>

namespace {

QList<NoticePhotoViewer::Photo> g_lastPhotos;
int g_lastIndex = -1;

} // namespace

void NoticePhotoViewer::present(platform::ViewController *from, const QList<Photo> &photos, int index)
{
    // A refused call leaves the remembered photos and index as the last accepted one set them.
    if (!from || photos.isEmpty() || index < 0 || index >= photos.size())
        return;
    g_lastPhotos = photos;
    g_lastIndex = index;
    QList<THCPhotoModelPtr> models;
    for (const auto &photo : photos) {
        auto model = std::make_shared<THCPhotoModel>();
        model->thumbnailPhotoURL = QUrl(photo.thumbnailUrl);
        model->originalphotoURL = QUrl(photo.originalUrl);
        if (photo.sourceView)
            model->setSourceImageView(photo.sourceView);
        models.append(model);
    }
    auto *browser = new THCPhotoBrowser;
    browser->setPhotoArray(models);
    browser->presentFromViewController(from, index);
}

QList<NoticePhotoViewer::Photo> NoticePhotoViewer::lastPhotos()
{
    return g_lastPhotos;
}

int NoticePhotoViewer::lastIndex()
{
    return g_lastIndex;
}

void NoticePhotoViewer::presentContent(platform::ViewController *from, const OCContentModel &content, int index,
                                       const QList<platform::ImageView *> &views)
{
    const auto images = content.imageArray();
    const auto thumbnails = content.thumbnailArray();
    QList<Photo> photos;
    for (int i = 0; i < images.size(); ++i) {
        // Thumbnails pair with pictures by position and may be fewer. With three pictures and one
        // thumbnail, pictures 1 and 2 use their own address; the size test must stay first, as it
        // guards the at() calls.
        const auto thumbnail = i < thumbnails.size() && !thumbnails.at(i).isEmpty() ? thumbnails.at(i) : images.at(i);
        photos.append({NoticeSupport::fullUrl(thumbnail), NoticeSupport::fullUrl(images.at(i)),
                       i < views.size() ? views.at(i) : nullptr});
    }
    present(from, photos, index);
}
