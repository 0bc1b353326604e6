/*
 * Builds the overlay of a video player from image-drawn buttons, time labels, a slider and a
 * buffer bar, and places them by hand instead of with Qt layouts. The constructor creates the
 * children once and Qt's parent ownership frees them. Geometry follows from the view's size and
 * the back button's offsets, so a resize and new offsets run the same layout pass. Showing and
 * hiding the bars changes only their opacity and mouse handling, so they keep their place and
 * state.
 */
#include "lessons/player/PlayerControlView.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageNamed.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace {

const QString kBundle = QStringLiteral("QPPlayer.bundle/");

// An empty name gives a null image, which is how a button says it has no picture for a look.
QImage playerImage(const QString &name)
{
    return name.isEmpty() ? QImage() : platform::imageNamed(kBundle + name);
}

// A bar whose picture is a shadow image stretched over it.
class ShadowBar final : public QWidget
{
public:
    ShadowBar(const QString &image, QWidget *parent)
        : QWidget(parent)
        , m_image(playerImage(image))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The image is loaded once in the constructor and stretched to the whole widget here
        // without keeping its aspect ratio.
        painter.drawImage(rect(), m_image);
    }

private:
    QImage m_image;
};

QLabel *timeLabel(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("00:00"), parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

// Fades a widget through an opacity effect that is made on first use and then reused; the widget
// owns it.
void setAlpha(QWidget *widget, double alpha)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
    // Bars at alpha 0 are gone for touches too, as on the phone.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, alpha <= 0);
}

} // namespace

PlayerButton::PlayerButton(const QString &normal, const QString &selected, const QString &disabled, QWidget *parent)
    : QAbstractButton(parent)
    , m_normal(normal)
    , m_selected(selected)
    , m_disabled(disabled)
{
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void PlayerButton::setNormalImage(const QString &name)
{
    m_normal = name;
    update();
}

// Disabled wins over selected, and a look without an image falls back to the normal one. A
// disabled, selected button with no disabled image therefore still shows its selected image.
QString PlayerButton::shownImageName() const
{
    if (!isEnabled() && !m_disabled.isEmpty())
        return m_disabled;
    if (m_isSelected && !m_selected.isEmpty())
        return m_selected;
    return m_normal;
}

void PlayerButton::paintEvent(QPaintEvent *)
{
    const QImage image = playerImage(shownImageName());
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the image into the button with its aspect ratio kept, then centres it: a 60x30 image in
    // a 40x40 button is drawn 40x20 at (0, 10).
    const QSizeF size = image.deviceIndependentSize().scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
}

void PlayerProgressView::setProgress(double progress)
{
    // Clamped, so a fraction above 1 cannot draw past the bar's end.
    m_progress = qBound(0.0, progress, 1.0);
    update();
}

void PlayerProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Centres the 2 px line: in the 20 px high widget it covers rows 9 and 10.
    const int y = height() / 2 - 1;
    painter.fillRect(QRectF(0, y, width() * m_progress, 2), QColor(255, 255, 255, 77));
}

// Members are initialised in the header's declaration order, so the two bars exist before the
// children that take them as parent. Creation order is also stacking order: the slider lies above
// the buffer bar, and the back button above the top bar.
PlayerControlView::PlayerControlView(bool withDocSwitch, QWidget *parent)
    : QWidget(parent)
    , m_top(new ShadowBar(QStringLiteral("top_shadow"), this))
    , m_bottom(new ShadowBar(QStringLiteral("bottom_shadow"), this))
    , m_start(new PlayerButton(QStringLiteral("lesson-player-play"), QStringLiteral("lesson-player-pause"), {}, m_bottom))
    , m_currentTime(timeLabel(m_bottom))
    , m_progress(new PlayerProgressView(m_bottom))
    , m_slider(new QSlider(Qt::Horizontal, m_bottom))
    , m_fullScreen(new PlayerButton(QStringLiteral("lesson-player-fullscreen"),
                                    QStringLiteral("lesson-player-shrinkscreen"), {}, m_bottom))
    , m_totalTime(timeLabel(m_bottom))
    , m_download(new PlayerButton(QStringLiteral("player_downLoad"), {}, QStringLiteral("player_not_downLoad"), m_top))
    , m_docSwitch(withDocSwitch ? new PlayerButton(QStringLiteral("player_hiddenDocVideo"),
                                                   QStringLiteral("player_not_hiddenDocVideo"), {}, m_top)
                                : nullptr)
    , m_share(new PlayerButton(QStringLiteral("player_share"), {}, QStringLiteral("player_not_share"), m_top))
    , m_lock(new PlayerButton(QStringLiteral("unlock-nor"), QStringLiteral("lock-nor"), {}, this))
    , m_back(new PlayerButton(QStringLiteral("play_back_full"), {}, {}, this))
    , m_activity(new platform::ActivityIndicatorView(platform::ActivityIndicatorView::Style::White, this))
    , m_repeat(new PlayerButton(QStringLiteral("repeat_video"), {}, {}, this))
    , m_horizontal(new QLabel(this))
{
    m_slider->setRange(0, 1000);
    m_slider->setFocusPolicy(Qt::NoFocus);
    // The slider has the same geometry as the buffer bar beneath it, so its background is clear
    // and its groove translucent; opaque ones would cover the loaded part. The handle's -5px
    // margins let it stand out of the groove: 2 + 5 + 5 = 12 px high.
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { height: 2px; background: rgba(77,77,77,153); }"
        "QSlider::sub-page:horizontal { background: white; }"
        "QSlider::handle:horizontal { background: white; width: 12px; margin: -5px 0; border-radius: 6px; }"));
    m_horizontal->setAlignment(Qt::AlignCenter);
    m_horizontal->setTextFormat(Qt::PlainText);
    m_horizontal->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,153);"));
    m_activity->setHidesWhenStopped(true);
    m_activity->stopAnimating();
    m_horizontal->hide();
    m_repeat->hide();
    m_download->hide();
    m_share->show();
    resetControlView();
}

PlayerControlView::~PlayerControlView() = default;

// Leaves the bars' visibility, the buttons' selected looks and the spinner as they are.
void PlayerControlView::resetControlView()
{
    m_slider->setValue(0);
    m_progress->setProgress(0);
    m_currentTime->setText(QStringLiteral("00:00"));
    m_totalTime->setText(QStringLiteral("00:00"));
    m_horizontal->hide();
    m_repeat->hide();
    setBackgroundColor(Qt::transparent);
}

void PlayerControlView::showControlView()
{
    m_barsShown = true;
    // The lock fades with the bars; the back and replay buttons, the spinner and the centre label
    // do not. The cast gives the list a single element type.
    for (auto *widget : {m_top, m_bottom, static_cast<QWidget *>(m_lock)})
        setAlpha(widget, 1);
}

void PlayerControlView::hideControlView()
{
    m_barsShown = false;
    for (auto *widget : {m_top, m_bottom, static_cast<QWidget *>(m_lock)})
        setAlpha(widget, 0);
}

void PlayerControlView::setBackButtonOffsets(int top, int leading)
{
    m_backTop = top;
    m_backLeading = leading;
    // The top bar's buttons take their height from the back button, so the whole layout runs
    // again.
    layoutControls();
}

void PlayerControlView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void PlayerControlView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void PlayerControlView::paintEvent(QPaintEvent *)
{
    // A fully transparent background needs no painting.
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

// Children of a bar are placed in that bar's coordinates, the others in the view's. The numbers in
// the comments below assume a width of 375 and the default offsets.
void PlayerControlView::layoutControls()
{
    const int w = width();
    const int h = height();
    m_back->setGeometry(m_backLeading, m_backTop, 30, 30);
    m_top->setGeometry(0, 0, w, 80);
    // The top bar's buttons sit level with the back button, right to left.
    const int buttonY = m_backTop + 15 - 20;
    m_share->setGeometry(w - 10 - 40, buttonY, 40, 40);
    // Running right edge for the next button, with a 1 px gap. Share starts at 325, so the switch
    // goes to 284 and download to 243; without the switch, download moves up to 284.
    int right = w - 10 - 40 - 1;
    if (m_docSwitch) {
        m_docSwitch->setGeometry(right - 40, buttonY, 40, 40);
        right -= 41;
    }
    m_download->setGeometry(right - 40, buttonY, 40, 40);
    m_bottom->setGeometry(0, h - 50, w, 50);
    m_start->setGeometry(5, 50 - 5 - 30, 30, 30);
    const int centreY = 50 - 5 - 15;
    m_currentTime->setGeometry(5 + 30 - 3, centreY - 10, 43, 20);
    m_fullScreen->setGeometry(w - 5 - 30, 50 - 5 - 30, 30, 30);
    m_totalTime->setGeometry(w - 5 - 30 + 3 - 43, centreY - 10, 43, 20);
    // QRect::right() is left + width - 1, hence the + 1. The current time spans 32 to 74, so the
    // bar starts at 79; the total time starts at 300, so the bar ends at 296 and is 217 wide. qMax
    // keeps the width from going negative in a narrow view.
    const int barLeft = m_currentTime->geometry().right() + 1 + 4;
    const int barRight = m_totalTime->geometry().left() - 4;
    m_progress->setGeometry(barLeft, centreY - 10, qMax(0, barRight - barLeft), 20);
    m_slider->setGeometry(barLeft, centreY - 10, qMax(0, barRight - barLeft), 20);
    m_lock->setGeometry(15, h / 2 - 20, 40, 40);
    m_horizontal->setGeometry(w / 2 - 80, h / 2 - 20, 160, 40);
    const QSize spinner = m_activity->sizeHint();
    m_activity->setGeometry(QRect(QPoint(w / 2 - spinner.width() / 2, h / 2 - spinner.height() / 2), spinner));
    m_repeat->setGeometry(w / 2 - 28, h / 2 - 28, 56, 56);
}
