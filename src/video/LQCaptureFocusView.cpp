/*
 * Draws a focus square with a cross in its centre and animates it through two properties, scale
 * and opacity, whose setters repaint. Starting shrinks the square from 1.6 to 1, and the end of
 * that step begins the endless pulse. The animations in progress are kept in one list, which is
 * emptied before a new step begins so that two steps don't drive the same property.
 */
#include "video/LQCaptureFocusView.h"

#include <QEasingCurve>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

constexpr int kStepMs = 400;
const QColor kStroke = QColor::fromRgbF(0.28f, 0.89f, 0.09f);

} // namespace

LQCaptureFocusView::LQCaptureFocusView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LQCaptureFocusView::setScale(qreal scale)
{
    m_scale = scale;
    update();
}

void LQCaptureFocusView::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void LQCaptureFocusView::stopRunning()
{
    // The list is emptied first, then signals are cut before stopping, so no finished handler can
    // begin another step. Deletion is deferred because this may run inside the finished signal of
    // one of these animations.
    for (auto *animation : std::exchange(m_running, {})) {
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
    }
}

void LQCaptureFocusView::animate(qreal scale, qreal opacity, int easing, std::function<void()> done, int loops)
{
    for (const auto &[name, value] : {std::pair{QByteArray("scale"), scale}, std::pair{QByteArray("opacity"), opacity}}) {
        // No start value is set, so the animation begins from the property's current value.
        auto *animation = new QPropertyAnimation(this, name, this);
        animation->setDuration(kStepMs);
        animation->setEndValue(value);
        animation->setEasingCurve(QEasingCurve::Type(easing));
        animation->setLoopCount(loops);
        m_running.append(animation);
        // Both animations last equally long; hooking only the scale one runs `done` once, not
        // twice.
        if (name == "scale" && done)
            connect(animation, &QPropertyAnimation::finished, this, [done] { done(); });
        animation->start();
    }
}

void LQCaptureFocusView::startAnimation()
{
    stopRunning();
    setScale(1.6);
    setOpacity(1);
    animate(1, 1, QEasingCurve::InQuad, [this] { animationStrep1(); });
}

void LQCaptureFocusView::animationStrep1()
{
    stopRunning();
    // Pulses (there and back) until another animation of the square replaces it.
    const qreal from = m_scale;
    auto *pulse = new QPropertyAnimation(this, "scale", this);
    pulse->setDuration(2 * kStepMs);
    pulse->setKeyValueAt(0, from);
    pulse->setKeyValueAt(0.5, 1.1);
    // Ending on the starting value lets the loop repeat without a jump: 1, 1.1, 1 over 800 ms.
    pulse->setKeyValueAt(1, from);
    pulse->setLoopCount(-1);
    m_running.append(pulse);
    pulse->start();
    auto *fade = new QPropertyAnimation(this, "opacity", this);
    fade->setDuration(2 * kStepMs);
    fade->setKeyValueAt(0, 1.0);
    fade->setKeyValueAt(0.5, 0.8);
    fade->setKeyValueAt(1, 1.0);
    fade->setLoopCount(-1);
    m_running.append(fade);
    fade->start();
}

void LQCaptureFocusView::animationStrep2()
{
    stopRunning();
    animate(1, 1, QEasingCurve::InQuad, [this] { animationStrep1(); });
}

void LQCaptureFocusView::stopAnimation()
{
    // The pulse goes on for these two seconds. With `this` as context, the timer does nothing if
    // the widget is gone by then.
    QTimer::singleShot(2000, this, [this] {
        stopRunning();
        auto *fade = new QPropertyAnimation(this, "opacity", this);
        fade->setDuration(kStepMs);
        fade->setEndValue(0.4);
        fade->setEasingCurve(QEasingCurve::OutQuad);
        m_running.append(fade);
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            hide();
            // The widget deletes itself, so it must be on the heap and callers must not keep using
            // their pointer.
            deleteLater();
        });
        fade->start();
    });
}

void LQCaptureFocusView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const qreal w = width();
    const qreal h = height();
    // Moves the origin to the centre, scales, and moves back, so the square grows about its
    // middle.
    painter.translate(w / 2, h / 2);
    painter.scale(m_scale, m_scale);
    painter.translate(-w / 2, -h / 2);
    QPen pen(kStroke, 2, Qt::SolidLine, Qt::SquareCap);
    painter.setPen(pen);
    const qreal e = 12;
    const QPolygonF corners[] = {
        {{0, e}, {0, 0}, {e, 0}},
        {{w - e, 0}, {w, 0}, {w, e}},
        {{0, h - e}, {0, h}, {e, h}},
        {{w - e, h}, {w, h}, {w, h - e}},
    };
    for (const auto &corner : corners)
        painter.drawPolyline(corner);
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.drawLine(QPointF((w - 15) / 2, h / 2), QPointF((w + 15) / 2, h / 2));
    painter.drawLine(QPointF(w / 2, (h - 15) / 2), QPointF(w / 2, (h + 15) / 2));
}
