/*
 * Paints a push button from its image alone, and falls back to the styled text button when that
 * image is null.
 */
#include "ui/PictureButton.h"

#include <QPainter>

PictureButton::PictureButton(const QImage &picture, QWidget *parent)
    : QPushButton(parent)
    , m_picture(picture)
{
    if (m_picture.isNull()) {
        setText(QStringLiteral("+"));
        setStyleSheet(QStringLiteral("QPushButton { font-size: 30px; color: #aaaaaa; border: 1px dashed #cccccc; "
                                     "background: #fafafa; }"));
    }
}

void PictureButton::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the whole image over the rect, so its proportions hold only if the layout gives
    // the button the same ratio.
    painter.drawImage(rect(), m_picture);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 50));
}
