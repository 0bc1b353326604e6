#pragma once

#include <QImage>
#include <QString>

namespace platform {

// Our own drawings under resources/images, found by the names the screens
// use: "bar_back", "下一步键.png", "THCPhotoBrowser.bundle/thc_pb_success_icon.png".
// A name finds its SVG or PNG whatever extension it is written with. SVGs
// are drawn at their own size in points, at the screen's scale (whole
// pixels per point, as a phone picks its @2x or @3x pictures; twice the
// pixels without a screen).
// Null (and one warning per name) when there is no such drawing.
[[nodiscard]] QImage imageNamed(const QString &name);

} // namespace platform
