/*
 * Moves lines of text across a transparent canvas. A line handed to receive() is queued, then
 * place() paints it into a picture and picks its lane, and from there the timer drives advance(),
 * which moves the sprites, drops those that have left and asks for a repaint. The sprite list is
 * shared by all these steps, and the running flag set by start() and stop() decides whether lines
 * are taken in and moved.
 */
#include "live/classroom/BarrageRenderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace {
constexpr int kFrameMs = 16;
constexpr qreal kPadding = 10;
constexpr qreal kGap = 20; // free space a lane needs behind its last sprite
} // namespace

BarrageRenderer::BarrageRenderer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kFrameMs);
    // The step is the time really passed, not the nominal interval, so a late tick makes a longer
    // step and the speed stays the same.
    connect(&m_tick, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        advance(now - m_lastMs);
        m_lastMs = now;
    });
}

void BarrageRenderer::start()
{
    // A second start must not restart the clock, or the time since the last tick would come out
    // wrong.
    if (m_running)
        return;
    m_running = true;
    m_clock.start();
    m_lastMs = 0;
    m_tick.start();
}

void BarrageRenderer::stop()
{
    m_running = false;
    m_tick.stop();
    m_sprites.clear();
    update();
}

// The running flag is read on delivery, not here, so a line still queued when stop() is called is
// dropped unless the canvas has been started again by then. Queued lines are not yet in
// activeSpriteCount().
void BarrageRenderer::receive(const WalkTextSpriteDescriptor &descriptor)
{
    QPointer<BarrageRenderer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, descriptor] {
            if (self && self->m_running)
                self->place(descriptor);
        },
        Qt::QueuedConnection);
}

qreal BarrageRenderer::widestSpriteWidth() const
{
    qreal widest = 0;
    for (const auto &sprite : m_sprites)
        widest = std::max(widest, sprite.picture.width() / sprite.picture.devicePixelRatio());
    return widest;
}

// A height of 200 with margins of 10 gives 180 / 30 = 6 lanes. At least one is reported even for a
// canvas with no height, because place() needs a lane 0.
int BarrageRenderer::laneCount() const
{
    const int usable = height() - m_margins.top() - m_margins.bottom();
    return std::max(1, usable / kLaneHeight);
}

void BarrageRenderer::place(const WalkTextSpriteDescriptor &descriptor)
{
    // Checked here as well as by the sender, since several lines may have been queued before any
    // was placed.
    if (m_sprites.size() >= size_t(kMaxSprites))
        return;
    Sprite sprite;
    sprite.picture = paintSprite(descriptor);
    // A speed of at least 1 makes sure that every sprite moves on and leaves in the end.
    sprite.speed = std::max<qreal>(1, descriptor.speed);
    sprite.direction = descriptor.direction == 2 ? 2 : 1;
    const qreal width = sprite.picture.width() / sprite.picture.devicePixelRatio();
    const qreal left = m_margins.left();
    const qreal right = this->width() - m_margins.right();
    // The lane whose last sprite has moved furthest in; a new sprite starts
    // just outside the edge it enters from, behind that lane's last one.
    const int lanes = laneCount();
    // For each lane, the point behind which a new sprite may start; an empty lane keeps the entry
    // edge itself.
    std::vector<qreal> tail(lanes, sprite.direction == 1 ? right : left);
    for (const auto &other : m_sprites) {
        // A sprite placed while the canvas was taller may sit in a lane that no longer exists,
        // which would index past the end of `tail`. Sprites walking the other way do not hold a
        // lane back.
        if (other.lane >= lanes || other.direction != sprite.direction)
            continue;
        const qreal otherWidth = other.picture.width() / other.picture.devicePixelRatio();
        if (sprite.direction == 1)
            tail[other.lane] = std::max(tail[other.lane], other.x + otherWidth + kGap);
        else
            tail[other.lane] = std::min(tail[other.lane], other.x - kGap);
    }
    int best = 0;
    // The strict comparison gives ties to the upper lane, so an empty canvas fills from the top.
    for (int lane = 1; lane < lanes; ++lane) {
        if (sprite.direction == 1 ? tail[lane] < tail[best] : tail[lane] > tail[best])
            best = lane;
    }
    sprite.lane = best;
    // With the right edge at 390 and a lane's last sprite at 350, 100 wide, the new one starts at
    // 350 + 100 + 20 = 470. From the left, its own width is taken off too, so that its right end
    // is what waits at the edge.
    sprite.x = sprite.direction == 1 ? std::max(right, tail[best]) : std::min(left, tail[best]) - width;
    m_sprites.push_back(std::move(sprite));
}

QPixmap BarrageRenderer::paintSprite(const WalkTextSpriteDescriptor &descriptor) const
{
    QFont font = this->font();
    font.setPixelSize(int(descriptor.fontSize));
    const QFontMetricsF metrics(font);
    QString text = descriptor.text;
    // Cutting by length first keeps a huge line from being measured whole. An emoji can take two
    // QChars, so the cut steps back by one rather than split the pair.
    if (text.size() > kMaxSpriteText) {
        int end = kMaxSpriteText;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text = text.left(end) + QChar(0x2026);
    }
    text = metrics.elidedText(text, Qt::ElideRight, kMaxSpriteWidth - 2 * kPadding);
    const qreal width = std::min<qreal>(kMaxSpriteWidth, std::ceil(metrics.horizontalAdvance(text) + 2 * kPadding));
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in points: at a ratio of 2, a sprite 120
    // wide gets 240 by 52 pixels and stays sharp.
    QPixmap picture(QSize(int(width * ratio), int(kSpriteHeight * ratio)));
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before the rounded shape is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(descriptor.backgroundColor);
    painter.drawRoundedRect(QRectF(0, 0, width, kSpriteHeight), descriptor.cornerRadius, descriptor.cornerRadius);
    painter.setFont(font);
    painter.setPen(descriptor.textColor);
    // Drawn as text, never read as markup.
    painter.drawText(QRectF(kPadding, 0, width - 2 * kPadding, kSpriteHeight), Qt::AlignVCenter | Qt::AlignLeft, text);
    return picture;
}

void BarrageRenderer::advance(qint64 elapsedMs)
{
    if (!m_running || elapsedMs <= 0)
        return;
    const qreal seconds = elapsedMs / 1000.0;
    const qreal canvasWidth = width();
    // At 40 points per second a 16 ms step moves a sprite by 0.64 points.
    for (auto &sprite : m_sprites)
        sprite.x += (sprite.direction == 1 ? -1 : 1) * sprite.speed * seconds;
    m_sprites.erase(std::remove_if(m_sprites.begin(), m_sprites.end(),
                                   [canvasWidth](const Sprite &sprite) {
                                       const qreal w = sprite.picture.width() / sprite.picture.devicePixelRatio();
                                       // Only the far edge is tested, so a sprite still waiting
                                       // outside its entry edge is kept.
                                       return sprite.direction == 1 ? sprite.x + w < 0 : sprite.x > canvasWidth;
                                   }),
                    m_sprites.end());
    update();
}

void BarrageRenderer::paintEvent(QPaintEvent *)
{
    if (m_sprites.empty())
        return;
    QPainter painter(this);
    for (const auto &sprite : m_sprites)
        painter.drawPixmap(QPointF(sprite.x, m_margins.top() + sprite.lane * kLaneHeight), sprite.picture);
}
