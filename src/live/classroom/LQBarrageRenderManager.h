#pragma once

#include "live/classroom/BarrageRenderer.h"

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// Chat lines as barrage over a live video: each line walks from the right
// edge to the left on a dark rounded background. More than 50 lines on the
// canvas at once and a new one is dropped. Main thread only.
class LQBarrageRenderManager final
{
public:
    static constexpr int kMaxActiveSprites = 50;

    LQBarrageRenderManager() = default;

    // Puts a new renderer's canvas over `view` (owned by that view).
    void addBarrageRendererTo(QWidget *view);
    [[nodiscard]] BarrageRenderer *renderer() const { return m_renderer; }
    void startSendBarrage();
    void stopSendBarrage();
    void sendBarrageWithText(const QString &text);
    [[nodiscard]] WalkTextSpriteDescriptor walkTextSpriteDescriptorWithDirection(int direction,
                                                                               const QString &text) const;

    // A whole number from 0 to 2^31 - 1, drawn for each sprite's speed.
    void setRandom(std::function<long()> random) { m_random = std::move(random); }

    int index = 0;

private:
    QPointer<BarrageRenderer> m_renderer;
    std::function<long()> m_random;
};
