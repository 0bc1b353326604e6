/*
 * Shows one camera's picture on black and switches its buttons, spinner and message label by a
 * single state number. The constructor builds the child widgets, wires the buttons and ends in the
 * loading state; from then on setState decides what is visible. Frames and message text are put in
 * from outside through imageView() and msgLabel(). Button clicks go on to a weakly held delegate,
 * and resizeEvent places the children by hand because there is no layout.
 */
#include "camera/LQMonitorDisplayView.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kStopButtonSide = 36;
constexpr int kPlayButtonSide = 60;
const QString kEnterFullScreenText = QStringLiteral("全屏");
const QString kLeaveFullScreenText = QStringLiteral("竖屏");

QPushButton *roundButton(const QString &glyph, int side, int fontSize, QWidget *parent)
{
    auto *button = new QPushButton(glyph, parent);
    button->setFixedSize(side, side);
    button->setCursor(Qt::PointingHandCursor);
    // The first marker takes half the side, so a 36-pixel button gets an 18-pixel radius and looks
    // round; the second takes the font size. Swapping the two arg calls would swap the numbers.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,110);"
                                         " border: 2px solid rgba(255,255,255,200); border-radius: %1px;"
                                         " font-size: %2px; }"
                                         "QPushButton:pressed { background: rgba(255,255,255,60); }")
                              .arg(side / 2)
                              .arg(fontSize));
    return button;
}

} // namespace

LQMonitorDisplayView::LQMonitorDisplayView(QWidget *parent)
    : QWidget(parent),
      m_imageView(new platform::ImageView(this)),
      m_stopButton(roundButton(QStringLiteral("■"), kStopButtonSide, 14, this)),
      m_playButton(roundButton(QStringLiteral("▶"), kPlayButtonSide, 24, this)),
      m_fullScreenButton(roundButton(kEnterFullScreenText, kStopButtonSide, 11, this)),
      m_activityIndicator(new platform::ActivityIndicatorView(platform::ActivityIndicatorView::Style::WhiteLarge, this)),
      m_msgLabel(new QLabel(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    m_imageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_imageView->setBackgroundColor(Qt::black);
    // The view decides the spinner's visibility itself, state by state.
    m_activityIndicator->setHidesWhenStopped(false);
    m_msgLabel->setTextFormat(Qt::PlainText);
    m_msgLabel->setAlignment(Qt::AlignCenter);
    m_msgLabel->setWordWrap(true);
    m_msgLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    connect(m_stopButton, &QPushButton::clicked, this, &LQMonitorDisplayView::stopBtnClicked);
    connect(m_playButton, &QPushButton::clicked, this, &LQMonitorDisplayView::playButtonClicked);
    connect(m_fullScreenButton, &QPushButton::clicked, this, [this] {
        // Looked up at click time, so a delegate may be set after construction or be gone by now.
        if (auto *delegate = m_delegate.get())
            delegate->DisplayViewFullScreenBtnClicked();
    });
    setState(LQMonitorDisplayStateLoading);
}

void LQMonitorDisplayView::setState(unsigned state)
{
    // The raw number is kept: after setState(7) the view is drawn as blank, but state() still
    // gives 7.
    m_state = state;
    switch (state) {
    case LQMonitorDisplayStateLoading:
        // Dropping the old frame keeps the previous camera's picture from standing behind the
        // spinner.
        m_imageView->setImage({});
        m_stopButton->hide();
        m_playButton->hide();
        m_activityIndicator->startAnimating();
        m_activityIndicator->show();
        m_msgLabel->hide();
        break;
    case LQMonitorDisplayStatePlaying:
        m_stopButton->show();
        m_playButton->hide();
        m_activityIndicator->stopAnimating();
        m_activityIndicator->hide();
        m_msgLabel->hide();
        break;
    case LQMonitorDisplayStateMessage:
        m_stopButton->hide();
        m_playButton->hide();
        m_activityIndicator->stopAnimating();
        m_activityIndicator->hide();
        m_msgLabel->show();
        break;
    case LQMonitorDisplayStateStopped:
        // Hidden, still turning: the next state decides.
        m_stopButton->hide();
        m_playButton->show();
        m_activityIndicator->hide();
        m_msgLabel->hide();
        break;
    default:
        m_imageView->setImage({});
        m_stopButton->hide();
        m_playButton->hide();
        m_activityIndicator->stopAnimating();
        m_msgLabel->hide();
        break;
    }
}

void LQMonitorDisplayView::setFullScreen(bool fullScreen)
{
    m_fullScreenButton->setText(fullScreen ? kLeaveFullScreenText : kEnterFullScreenText);
}

void LQMonitorDisplayView::stopBtnClicked()
{
    // The view stops itself before the delegate hears of the click, so the buttons change even
    // without a delegate, and the delegate may still set another state.
    setState(LQMonitorDisplayStateStopped);
    if (auto *delegate = m_delegate.get())
        delegate->DisplayViewStopBtnClicked();
}

void LQMonitorDisplayView::playButtonClicked()
{
    // No state is set here: the view stays as it is until whoever starts playback calls setState.
    if (auto *delegate = m_delegate.get())
        delegate->DisplayViewPlayBtnClicked();
}

void LQMonitorDisplayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect bounds = rect();
    m_imageView->setGeometry(bounds);
    // QRect's right and bottom are the last pixel inside. In a 320 by 180 view the centre is (159,
    // 89), so the play button lands at (129, 59), and the stop button at 319 - 36 - 10 = 273
    // across and 179 - 36 - 10 = 133 down.
    m_playButton->move(bounds.center() - QPoint(kPlayButtonSide / 2, kPlayButtonSide / 2));
    m_stopButton->move(bounds.right() - kStopButtonSide - 10, bounds.bottom() - kStopButtonSide - 10);
    m_fullScreenButton->move(bounds.left() + 10, bounds.bottom() - kStopButtonSide - 10);
    const QSize spinner = m_activityIndicator->sizeHint();
    m_activityIndicator->setGeometry(QRect(bounds.center() - QPoint(spinner.width() / 2, spinner.height() / 2), spinner));
    m_msgLabel->setGeometry(bounds.adjusted(16, 0, -16, 0));
}
