#pragma once

#include "platform/ui/PixelFont.h"
#include "platform/ui/TextColor.h"

#include <QLabel>

namespace platform {

// A label that shows its text as it is (never as rich text), in the system
// font at `pixelSize` and in one colour; `Label` is QLabel or a kind of it
// (an ElidingLabel, say).
template <typename Label = QLabel>
[[nodiscard]] Label *plainLabel(QWidget *parent, int pixelSize, const QColor &color, bool bold = false)
{
    auto *label = new Label(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(pixelSize, bold));
    setTextColor(label, color);
    return label;
}

} // namespace platform
