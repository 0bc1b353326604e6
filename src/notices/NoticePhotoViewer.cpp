#include "notices/NoticePhotoViewer.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoModel.h"

#include <QUrl>

namespace {

QList<NoticePhotoViewer::Photo> g_lastPhotos;
int g_lastIndex = -1;

} // namespace

void NoticePhotoViewer::present(platform::ViewController *from, const QList<Photo> &photos, int index)
{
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
