/*
 * Paints a square indicator with a bar of sixteen segments, for either screen brightness or player
 * volume. A change lights the segments and makes the square opaque; a single-shot timer then
 * starts a fade that lowers the opacity to zero. The widget itself stays shown throughout: m_alpha
 * alone decides what is visible and whether a new appearance or a fade may start.
 */
#include "lessons/player/BrightnessView.h"

#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ScreenBrightness.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

const QColor kInk(64, 56, 54); // red 0.25, green 0.22, blue 0.21
constexpr int kHideAfterMs = 3000;
constexpr int kFadeMs = 800;

// The static flag exists once per View type, so each class gets its own instance. It stays true
// after the window has deleted the view, so from then on the result is null.
template <class View>
View *sharedIn(QPointer<View> &instance)
{
    // Made once, in the window of that moment; never moved afterwards.
    static bool made = false;
    if (!made) {
        made = true;
        instance = new View;
        if (auto *window = platform::PhoneWindow::keyWindow()) {
            instance->setParent(window);
            instance->installEventFilter(instance);
            // Lets the view hear the window's resizes and centre itself again, see eventFilter().
            window->installEventFilter(instance);
            // setParent() leaves a widget hidden, so it must be shown explicitly; with alpha 0 it
            // still paints nothing.
            instance->show();
            instance->raise();
        }
    }
    return instance.data();
}

} // namespace

BrightnessView::BrightnessView(Kind kind)
    : m_kind(kind)
    , m_segments(kSegments, true)
    , m_timer(new QTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    resize(kSide, kSide);
    // The square stays in the window even when faded out, so touches must pass through to what
    // lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kHideAfterMs);
    connect(m_timer, &QTimer::timeout, this, &BrightnessView::disAppearSoundView);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_alpha = value.toDouble();
        update();
    });
    setAlpha(0);
    // The volume twin stops here: it is driven through showVolume() and does not listen to the
    // screen.
    if (kind != Kind::Brightness)
        return;
    auto &screen = platform::ScreenBrightness::shared();
    updateLongView(screen.brightness());
    connect(&screen, &platform::ScreenBrightness::brightnessChanged, this, [this](double brightness) {
        appearSoundView();
        updateLongView(brightness);
    });
}

int BrightnessView::visibleSegments() const
{
    return int(std::count(m_segments.cbegin(), m_segments.cend(), true));
}

void BrightnessView::updateLongView(double brightness)
{
    // Full scale is 15 steps, and segments 0 to stage are lit: 0.5 gives stage 7 and 8 segments,
    // 1.0 gives all 16, and 0 still leaves one.
    const int stage = int(brightness / (1.0 / 15));
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i] = i <= stage;
    update();
}

void BrightnessView::appearSoundView()
{
    // While fading the indicator counts as hidden: a change brings it back.
    if (m_alpha != 0 && m_fade->state() != QAbstractAnimation::Running)
        return;
    // A fade left running would go on lowering the alpha set next.
    m_fade->stop();
    setAlpha(1);
    place();
    raise();
    m_timer->start();
}

void BrightnessView::disAppearSoundView()
{
    // The exact comparison works because setAlpha(1) stores precisely 1; a square that is hidden
    // or already fading is left alone.
    if (m_alpha != 1)
        return;
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    m_fade->start();
}

void BrightnessView::setAlpha(double alpha)
{
    m_alpha = alpha;
    update();
}

void BrightnessView::place()
{
    const auto *window = parentWidget();
    if (!window)
        return;
    const bool portrait = !platform::DeviceOrientation::isLandscape();
    // In portrait the centre sits 5 pixels higher: a window 667 high gives 328 instead of 333, so
    // the top edge lands at 251.
    const int y = portrait ? (window->height() - 10) / 2 : window->height() / 2;
    move(window->width() / 2 - kSide / 2, y - kSide / 2);
}

bool BrightnessView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place(); // the window turned
    // The event is only observed; the window must still handle its own resize.
    return false;
}

void BrightnessView::paintEvent(QPaintEvent *)
{
    if (m_alpha <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_alpha);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(rect(), 10, 10);
    painter.fillPath(panel, QColor(245, 245, 245, 247));
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kInk);
    if (m_kind == Kind::Brightness) {
        painter.drawText(QRect(0, 5, width(), 30), Qt::AlignCenter, QStringLiteral("亮度"));
        // Half of the 155 side is 77.5, so the 79 by 76 picture is centred in the square.
        const QImage sun = platform::imageNamed(QStringLiteral("QPPlayer.bundle/playgesture_BrightnessSun6"));
        painter.drawImage(QRectF(77.5 - 39.5, 77.5 - 38, 79, 76), sun);
    } else {
        painter.drawText(QRect(0, 5, width(), 30), Qt::AlignCenter, QStringLiteral("音量"));
        paintSpeaker(painter);
    }
    const QRect bar(13, 132, width() - 26, 7);
    painter.fillRect(bar, kInk);
    // The bar is 129 wide; taking off 17 one-pixel gaps, one before each segment and one at the
    // end, leaves 112, or 7 per segment.
    const double segment = (bar.width() - 17) / 16.0;
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i))
            painter.fillRect(QRectF(bar.x() + (segment + 1) * i + 1, bar.y() + 1, segment, 5), Qt::white);
}

void BrightnessView::paintSpeaker(QPainter &painter) const
{
    // A loudspeaker with its sound waves, in the panel's ink.
    QPainterPath body;
    body.moveTo(48, 66);
    body.lineTo(62, 66);
    body.lineTo(80, 50);
    body.lineTo(80, 106);
    body.lineTo(62, 90);
    body.lineTo(48, 90);
    body.closeSubpath();
    painter.fillPath(body, kInk);
    painter.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree from three o'clock: this spans -50 to +50
    // degrees, a wave opening to the right.
    painter.drawArc(QRectF(76, 64, 20, 28), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(76, 54, 36, 48), -50 * 16, 100 * 16);
}

PlayerVolumeView *PlayerVolumeView::sharedVolumeView()
{
    static QPointer<PlayerVolumeView> instance;
    return sharedIn(instance);
}

void PlayerVolumeView::showVolume(double volume)
{
    // Does nothing while the square is fully shown, so the level is updated separately.
    appearSoundView();
    updateLongView(volume);
}

QPBrightnessView *QPBrightnessView::sharedBrightnesView()
{
    static QPointer<QPBrightnessView> instance;
    return sharedIn(instance);
}

KestrelBrightnessView *KestrelBrightnessView::sharedBrightnesView()
{
    static QPointer<KestrelBrightnessView> instance;
    return sharedIn(instance);
}
