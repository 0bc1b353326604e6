/*
 * Puts a barrage canvas over a view and feeds it lines of text with a fixed look and a random
 * speed. addBarrageRendererTo() has to come first: until there is a canvas, starting, stopping and
 * sending do nothing. A line sent while the canvas is stopped is dropped by the canvas.
 */
#include "live/classroom/LQBarrageRenderManager.h"

#include <QEvent>
#include <QRandomGenerator>
#include <QWidget>

namespace {
constexpr long kRandomMax = 2147483647;
}

void LQBarrageRenderManager::addBarrageRendererTo(QWidget *view)
{
    auto *renderer = new BarrageRenderer(view);
    renderer->setCanvasMargin(QMargins(10, 10, 10, 10));
    renderer->setGeometry(view->rect());
    renderer->show();
    // The canvas keeps the size of the view it lies over.
    struct Follow final : QObject
    {
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                if (auto *canvas = qobject_cast<QWidget *>(parent()))
                    canvas->setGeometry(static_cast<QWidget *>(watched)->rect());
            // Returning false lets the view handle its own events as usual.
            return false;
        }
    };
    // The filter is a child of the canvas, so it is deleted with it and never resizes a canvas
    // that is gone.
    view->installEventFilter(new Follow(renderer));
    m_renderer = renderer;
}

void LQBarrageRenderManager::startSendBarrage()
{
    if (m_renderer)
        m_renderer->start();
}

void LQBarrageRenderManager::stopSendBarrage()
{
    if (m_renderer)
        m_renderer->stop();
}

void LQBarrageRenderManager::sendBarrageWithText(const QString &text)
{
    if (!m_renderer || m_renderer->activeSpriteCount() > kMaxActiveSprites)
        return;
    m_renderer->receive(walkTextSpriteDescriptorWithDirection(1, text));
}

WalkTextSpriteDescriptor LQBarrageRenderManager::walkTextSpriteDescriptorWithDirection(int direction,
                                                                                      const QString &text) const
{
    const long random = m_random ? m_random() : long(QRandomGenerator::global()->bounded(quint32(kRandomMax)));
    WalkTextSpriteDescriptor descriptor;
    descriptor.text = text;
    descriptor.backgroundColor = QColor(0, 0, 0, int(0.6 * 255));
    // Half the sprite height of 26, which makes the ends full half circles.
    descriptor.cornerRadius = 13;
    descriptor.textColor = Qt::white;
    descriptor.fontSize = 14;
    // Maps 0 to kRandomMax onto 40 to 140 points per second; a draw halfway gives about 90.
    descriptor.speed = double(random) * 100 / kRandomMax + 40;
    descriptor.direction = direction;
    return descriptor;
}
