#pragma once

#include <QFont>

namespace platform {

// The system font at a size in pixels, as the overlays draw their texts.
[[nodiscard]] inline QFont pixelFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace platform
