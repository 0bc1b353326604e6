#pragma once

#include <QFont>
#include <QSize>

// What the widgets call "the screen": the key phone window's size, or the
// default phone size before any window is shown.
namespace UIScreenBounds {

[[nodiscard]] QSize size();
[[nodiscard]] inline int width() { return size().width(); }
[[nodiscard]] inline int height() { return size().height(); }

// The system font of size `pixels` (one point is one pixel here).
[[nodiscard]] QFont systemFont(int pixels, bool bold = false);

} // namespace UIScreenBounds
