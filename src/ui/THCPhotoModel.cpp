/*
 * Chooses the picture to show for a photo. Each size prefers an image already in memory over an
 * address to load, and the two public getters fall back to the other size, so the result is
 * invalid only when both sizes have nothing.
 */
#include "ui/THCPhotoModel.h"

void THCPhotoModel::setSourceImageView(platform::ImageView *view)
{
    m_sourceImageView = view;
    if (!view) {
        m_soucreRect = {};
        return;
    }
    // A snapshot: later moves or scrolling of the view do not update the rectangle.
    const QPoint topLeft = view->mapTo(view->window(), QPoint(0, 0));
    m_soucreRect = QRectF(topLeft, view->size());
}

QVariant THCPhotoModel::smallPicture() const
{
    if (m_sourceImageView && !m_sourceImageView->image().isNull())
        return m_sourceImageView->image();
    if (!thumbnailPhoto.isNull())
        return thumbnailPhoto;
    if (thumbnailPhotoURL.isValid())
        return thumbnailPhotoURL;
    return {};
}

QVariant THCPhotoModel::largePicture() const
{
    if (!originalPhoto.isNull())
        return originalPhoto;
    if (originalphotoURL.isValid())
        return originalphotoURL;
    return {};
}

QVariant THCPhotoModel::getThumbnail() const
{
    const auto small = smallPicture();
    return small.isValid() ? small : largePicture();
}

QVariant THCPhotoModel::getPhoto() const
{
    const auto large = largePicture();
    return large.isValid() ? large : smallPicture();
}
