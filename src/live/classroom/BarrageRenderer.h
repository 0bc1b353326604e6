#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

// One line of barrage as it is handed to the renderer.
struct WalkTextSpriteDescriptor
{
    QString text;
    QColor backgroundColor;
    qreal cornerRadius = 0;
    QColor textColor;
    qreal fontSize = 14;
    qreal speed = 40; // points per second
    int direction = 1; // 1 right to left, 2 left to right
};

// The barrage canvas: sprites walk across it in lanes, each at its own speed,
// and leave at the far edge. Each sprite is painted into a picture once, so a
// frame is only a few picture copies. Touches go through to what lies below.
// While stopped the clock stands and the canvas is empty; sprites handed over
// meanwhile are dropped, as are those beyond kMaxSprites.
class BarrageRenderer final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLaneHeight = 30;
    static constexpr int kSpriteHeight = 26;
    // Bounds of what others' lines may cost: a sprite's text and width (a
    // longer line is cut with an ellipsis) and the sprites on the canvas at once.
    static constexpr int kMaxSpriteText = 500;
    static constexpr int kMaxSpriteWidth = 1200;
    static constexpr int kMaxSprites = 64;

    explicit BarrageRenderer(QWidget *parent = nullptr);

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    void setCanvasMargin(const QMargins &margins) { m_margins = margins; }
    [[nodiscard]] QMargins canvasMargin() const { return m_margins; }

    // Taken in later, on the main queue (after the current event).
    void receive(const WalkTextSpriteDescriptor &descriptor);
    [[nodiscard]] int activeSpriteCount() const { return int(m_sprites.size()); }
    // Of the sprites on the canvas, in points.
    [[nodiscard]] qreal widestSpriteWidth() const;

    // One step of the clock (tests and the benchmark drive it by hand).
    void advance(qint64 elapsedMs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Sprite
    {
        QPixmap picture;
        qreal x = 0;
        int lane = 0;
        qreal speed = 40;
        int direction = 1;
    };

    void place(const WalkTextSpriteDescriptor &descriptor);
    [[nodiscard]] QPixmap paintSprite(const WalkTextSpriteDescriptor &descriptor) const;
    [[nodiscard]] int laneCount() const;

    std::vector<Sprite> m_sprites;
    QMargins m_margins;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    bool m_running = false;
};
