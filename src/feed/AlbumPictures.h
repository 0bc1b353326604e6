#pragma once

#include <QVariant>

class QPushButton;
class QWidget;

namespace platform {
class ImageView;
}

// The picture cells the album's compose screens share.
namespace AlbumPictures {

// A cell showing a chosen picture: a photo-library path (decoded at the
// cell's size off the main thread) or a camera picture, aspect-filled.
[[nodiscard]] platform::ImageView *pictureCell(QWidget *parent, const QVariant &picture, int side);
// The round close button in a picture cell's corner.
[[nodiscard]] QPushButton *closeButton(platform::ImageView *cell, int side);

} // namespace AlbumPictures
