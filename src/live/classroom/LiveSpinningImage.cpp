/*
 * Turns a picture by letting an endless animation run the angle from 0 to 360 degrees each second;
 * every new value is stored and asks for a repaint, which draws at that angle.
 */
#include "live/classroom/LiveSpinningImage.h"

#include <QPainter>

LiveSpinningImage::LiveSpinningImage(const QImage &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(1000);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

void LiveSpinningImage::start()
{
    if (!isTurning())
        m_turn.start();
}

void LiveSpinningImage::stop()
{
    m_turn.stop();
}

void LiveSpinningImage::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the origin at the centre the picture turns about its middle; a 40 by 40 widget then
    // draws from (-20, -20).
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.drawImage(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), m_image);
}
