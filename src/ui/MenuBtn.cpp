#include "ui/MenuBtn.h"

#include <QPainter>

// A phone's custom button: its title and picture on the screen's own
// background, with no desktop bevel or frame around them.
void MenuBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.5);
    // The title takes the picture's place; the picture follows the title.
    const QSize iconSize = icon().isNull() ? QSize() : this->iconSize();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int spacing = iconSize.isEmpty() ? 0 : 4;
    int x = (width() - textWidth - spacing - iconSize.width()) / 2;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + spacing;
    if (!iconSize.isEmpty())
        painter.drawPixmap(x, (height() - iconSize.height()) / 2, icon().pixmap(iconSize));
}
