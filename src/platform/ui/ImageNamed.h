#pragma once

#include <QImage>
#include <QString>
#include <QList>

#include <functional>

namespace platform {

// Our own drawings under resources/images, found by the names the screens
// use: "bar_back", "下一步键.png", "THCPhotoBrowser.bundle/thc_pb_success_icon.png".
// A name finds its SVG or PNG whatever extension it is written with. SVGs
// are drawn at their own size in points, at the screen's scale (whole
// pixels per point, as a phone picks its @2x or @3x pictures; twice the
// pixels without a screen).
// Null (and one warning per name) when there is no such drawing.
// Safe from any thread.
[[nodiscard]] QImage imageNamed(const QString &name);

// A picture made from others (a blurred strip of a banner): drawn once, then
// kept under `key` like imageNamed's pictures. A key is never a picture's
// name. Safe from any thread.
[[nodiscard]] QImage drawnImage(const QString &key, const std::function<QImage()> &draw);

// A picture to draw ahead: `draw` empty for the picture named `key`.
struct ImageToDraw
{
    QString key;
    std::function<QImage()> draw;
};

// Draws `images` on a worker thread, in this order, for imageNamed and
// drawnImage to find: for a screen about to be built, whose pictures then
// cost its thread nothing. What the caller reaches first it draws itself;
// what is being drawn it waits for. Call from the main thread.
void prefetchImages(const QList<ImageToDraw> &images);

} // namespace platform
