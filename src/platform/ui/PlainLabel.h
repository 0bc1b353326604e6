#pragma once

#include "platform/ui/PixelFont.h"
#include "platform/ui/TextColor.h"

#include <QLabel>

namespace platform {

// A label that shows its text as it is (never as rich text), in the system
// font at `pixelSize` and in one colour.
[[nodiscard]] inline QLabel *plainLabel(QWidget *parent, int pixelSize, const QColor &color, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(pixelSize, bold));
    setTextColor(label, color);
    return label;
}

} // namespace platform
