/*
 * Draws a label, shortening its text only when it is a single plain line wider than the widget;
 * the rest goes to QLabel.
 */
#include "platform/ui/ElidingLabel.h"

#include <QPainter>

namespace platform {

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    const QRect area = contentsRect();
    // Measured as a row measures its labels for their room.
    if (wordWrap() || textFormat() != Qt::PlainText || text().contains(QLatin1Char('\n'))
        || sizeHint().width() <= width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Keeps the label's vertical alignment but forces left, so the beginning stays visible.
    painter.drawText(area, Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask),
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

} // namespace platform
