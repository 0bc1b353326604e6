/*
 * Paints a chat bubble from a style's image as a nine-part border pixmap, reloading it when the
 * image name changes.
 */
#include "chat/TCBubbleImageView.h"

#include "platform/ui/ImageNamed.h"

#include <QPainter>
#include <QPixmap>
#include <qdrawutil.h>

TCBubbleImageView::TCBubbleImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TCBubbleImageView::setStyle(const TCMessageBackgroundImageConfig &style)
{
    // The name alone decides: a style with the same image but other insets changes nothing.
    if (m_imageName == style.normalImage)
        return;
    m_imageName = style.normalImage;
    m_image = platform::imageNamed(style.normalImage);
    m_caps = style.imageInset;
    update();
}

void TCBubbleImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap pixmap = QPixmap::fromImage(m_image);
    const qreal ratio = m_image.devicePixelRatio();
    const QMargins caps(int(m_caps.left), int(m_caps.top), int(m_caps.right), int(m_caps.bottom));
    // Insets are in points but the pixmap's rectangle is in pixels: at ratio 2, an inset of 10
    // cuts 20 pixels from the source and fills 10 points on screen.
    const QMargins source(int(m_caps.left * ratio), int(m_caps.top * ratio), int(m_caps.right * ratio),
                          int(m_caps.bottom * ratio));
    qDrawBorderPixmap(&painter, rect(), caps, pixmap, pixmap.rect(), source);
}
