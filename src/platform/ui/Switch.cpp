/*
 * Keeps an on/off state and draws it as a knob sliding on a coloured track. The button's checked
 * flag changes at once, while m_position follows it, either directly or through the animation, and
 * paintEvent takes both the colour and the knob's place from m_position. A click reaches
 * nextCheckState, which calls setOn and then reports the new state.
 */
#include "platform/ui/Switch.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace platform {

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
}

void Switch::setOn(bool on, bool animated)
{
    // Holds back the button's own signals, such as toggled(), while the flag changes. The
    // animation is a separate object, so its ticks still arrive.
    const QSignalBlocker blocker(this);
    setChecked(on);
    m_animation->stop();
    if (animated) {
        // Starting from the drawn position lets a switch reversed in mid-slide turn back without a
        // jump.
        m_animation->setStartValue(m_position);
        m_animation->setEndValue(on ? 1.0 : 0.0);
        m_animation->start();
    } else {
        m_position = on ? 1 : 0;
        update();
    }
}

void Switch::nextCheckState()
{
    setOn(!isChecked(), true);
    emit valueChanged(isChecked());
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QColor off(229, 229, 229);
    const QColor on(76, 217, 100);
    QColor fill;
    fill.setRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
                 off.greenF() + (on.greenF() - off.greenF()) * m_position,
                 off.blueF() + (on.blueF() - off.blueF()) * m_position);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 2;
    // At 51 x 31 the track is 50 x 30 and the knob 28, so x runs from 1.5 to 21.5.
    const qreal x = track.left() + 1 + (track.width() - knob - 2) * m_position;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}

} // namespace platform
