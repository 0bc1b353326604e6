#include "ui/MenuBtn.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

void MenuBtn::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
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
