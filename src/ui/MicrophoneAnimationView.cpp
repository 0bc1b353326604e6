/*
 * Paints four concentric circles and animates three of them in an endless two-step cycle. Each
 * step is a run() that writes m_scale and m_alpha and asks for a repaint, and its end starts the
 * next step. The constructor starts the cycle, and stopAnimationing() breaks it.
 */
#include "ui/MicrophoneAnimationView.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace {

constexpr int kStepMs = 600;
// Diameter of a circle at scale 1, which gives a radius of 20; at scale 2.5 it is 50.
constexpr qreal kSide = 40;

} // namespace

MicrophoneAnimationView::MicrophoneAnimationView(QWidget *parent)
    : QWidget(parent)
{
    configMicrophoneAnimationViewUI();
    startAnimationing();
}

void MicrophoneAnimationView::configMicrophoneAnimationViewUI()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(242, 242, 242));
    setPalette(palette);
}

// Plays one step, calling `step` with progress from 0 to 1 and then `done`. m_animation is cleared
// before `done` runs, because `done` usually starts the next step and stores its own animation
// there.
void MicrophoneAnimationView::run(int ms, std::function<void(qreal)> step, std::function<void()> done)
{
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setDuration(ms);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, step](const QVariant &v) {
        step(v.toReal());
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, done] {
        if (m_animation == animation)
            m_animation = nullptr;
        animation->deleteLater();
        if (done)
            done();
    });
    animation->start();
}

void MicrophoneAnimationView::startAnimationing()
{
    run(kStepMs, [this](qreal p) { m_scale[0] = 1 + 1.5 * p; }, [this] { animationStep1(); });
}

void MicrophoneAnimationView::animationStep1()
{
    // Circle 3 takes over at 2.5, the size circle 1 has just reached, then grows to 6 while fading
    // out as circle 1 goes on to 4.
    m_scale[2] = 2.5;
    m_alpha[2] = 1;
    const qreal s1 = m_scale[0];
    run(kStepMs,
        [this, s1](qreal p) {
            m_scale[0] = s1 + (4 - s1) * p;
            m_scale[1] = 1 + 3.1 * p;
            m_scale[2] = 2.5 + 3.5 * p;
            m_alpha[2] = 1 - p;
        },
        [this] {
            m_scale[0] = 1;
            m_scale[1] = 1;
            startAnimationing();
        });
}

void MicrophoneAnimationView::stopAnimationing()
{
    if (!m_animation)
        return;
    auto *animation = m_animation;
    m_animation = nullptr;
    // Cut off first, so no further progress or end signal can start another step.
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
}

bool MicrophoneAnimationView::isAnimating() const
{
    return m_animation != nullptr;
}

void MicrophoneAnimationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Drawn in the order they were added: 3, 1, 2, 4.
    const struct
    {
        int index;
        QColor fill;
        bool border;
    } circles[] = {
        {2, QColor(242, 242, 242), true},
        {0, QColor(232, 232, 232), false},
        {1, QColor(242, 242, 242), false},
        {3, QColor::fromRgbF(0.3, 0.5, 0.17), false},
    };
    for (const auto &c : circles) {
        const qreal r = kSide / 2 * m_scale[c.index];
        painter.setOpacity(m_alpha[c.index]);
        painter.setPen(c.border ? QPen(QColor(232, 232, 232), 0.5) : Qt::NoPen);
        painter.setBrush(c.fill);
        painter.drawEllipse(centre, r, r);
    }
}
