#include "feed/AlbumPictures.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QPointer>
#include <QPushButton>

namespace AlbumPictures {

platform::ImageView *pictureCell(QWidget *parent, const QVariant &picture, int side)
{
    auto *cell = new platform::ImageView(parent);
    cell->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    cell->setBackgroundColor(QColor(230, 230, 230));
    const QSize pixels = QSize(side, side) * 2;
    if (picture.canConvert<QImage>() && picture.typeId() == QMetaType::QImage) {
        cell->setImage(picture.value<QImage>().scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else if (picture.typeId() == QMetaType::QString) {
        QPointer<platform::ImageView> target(cell);
        platform::PhotoLibrary::shared().requestImage(
            platform::PhotoLibrary::assetForFile(picture.toString()), pixels,
            platform::PhotoLibrary::ContentMode::AspectFill, cell, [target](const QImage &image) {
                if (target)
                    target->setImage(image);
            });
    }
    cell->show();
    return cell;
}

QPushButton *closeButton(platform::ImageView *cell, int side)
{
    auto *button = new QPushButton(cell);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("talkrecord_photo_close")))));
    button->setIconSize(QSize(24, 24));
    button->setGeometry(side - 24, 0, 24, 24);
    button->show();
    return button;
}

} // namespace AlbumPictures
