#pragma once

#include <QImage>
#include <QStringList>
#include <QVariant>

#include <functional>

class QLabel;
class QPushButton;
class QRect;
class QScrollArea;
class QWidget;

namespace platform {
class BarButtonItem;
class ImageView;
class ViewController;
}

// The picture cells the album's compose screens share.
namespace AlbumPictures {

// A cell showing a chosen picture: a photo-library path (decoded at the
// cell's size off the main thread) or a camera picture, aspect-filled.
[[nodiscard]] platform::ImageView *pictureCell(QWidget *parent, const QVariant &picture, int side);
// The round close button in a picture cell's corner.
[[nodiscard]] QPushButton *closeButton(platform::ImageView *cell, int side);

// The sheet "拍照" / "从相册中选择" over `screen`: a camera picture goes to
// `taken`, up to `room` library photos (their paths) to `picked`. With no
// room left the library answers `full` instead of opening.
void offerSources(platform::ViewController *screen, std::function<int()> room, std::function<void()> full,
                  std::function<void(const QImage &)> taken, std::function<void(const QStringList &)> picked);

// What both compose screens stand on: "发表" on the bar's right, a white
// page (named `pageName`) in a vertical scroll area, its head and the add
// button of `side` in the head.
struct ComposePage
{
    platform::BarButtonItem *publish = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QWidget *head = nullptr;
    QPushButton *add = nullptr;
};
[[nodiscard]] ComposePage buildComposePage(platform::ViewController *screen, const QString &pageName, int side,
                                           std::function<void()> publish, std::function<void()> add);
// A borderless, transparent push button (rows and icons that take taps).
[[nodiscard]] QPushButton *flatButton(QWidget *parent);
// A green caption of a compose screen's rows at `frame`; taps go through it.
QLabel *rowLabel(QWidget *parent, const QString &text, const QRect &frame);

} // namespace AlbumPictures
