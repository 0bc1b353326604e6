#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/ImageView.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariant>

#include <memory>

// One picture of the photo viewer. The thumbnail on the calling screen is
// held weakly: a thumbnail that has gone leaves no view and no image.
class THCPhotoModel
{
public:
    THCPhotoModel() = default;
    virtual ~THCPhotoModel() = default;

    QImage thumbnailPhoto;
    QUrl thumbnailPhotoURL;
    QImage originalPhoto;
    QUrl originalphotoURL;
    // A picture of the photo library, shown in place of the URL's.
    platform::PhotoAsset asset;
    qint64 tag = 0;

    [[nodiscard]] platform::ImageView *sourceImageView() const { return m_sourceImageView; }
    // Also takes the view's rectangle in window coordinates at this moment.
    void setSourceImageView(platform::ImageView *view);
    [[nodiscard]] QRectF soucreRect() const { return m_soucreRect; }
    void setSoucreRect(const QRectF &rect) { m_soucreRect = rect; }

    // The best small picture: a QImage or a QUrl; invalid when there is none.
    [[nodiscard]] QVariant getThumbnail() const;
    // The best large picture, in the same form.
    [[nodiscard]] QVariant getPhoto() const;

private:
    // The picture on the calling screen, else the thumbnail; invalid when neither is known.
    [[nodiscard]] QVariant smallPicture() const;
    // The full-size picture; invalid when it is not known.
    [[nodiscard]] QVariant largePicture() const;

    QPointer<platform::ImageView> m_sourceImageView;
    QRectF m_soucreRect;
};

using THCPhotoModelPtr = std::shared_ptr<THCPhotoModel>;
