/*
 * Covers a window with the launch image, fades the advert picture in over its upper part and takes
 * the whole thing away again. setURLString() starts the display on a later event loop turn:
 * picture, countdown pill, then the detail tap area. The advert ends through fadeOut() or directly
 * through skipBtnClick(), and both lead to finish(), which acts once and schedules the view's
 * deletion. The pill and the detail tap area are children of the window, not of this view, so each
 * way out must remove them explicitly. A countdown that runs out removes only the pill.
 */
#include "app/TAdLaunchImageView.h"

#include "app/StartAdvertInforModel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ImageNamed.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>

namespace {

// The app's name under the picture ("云苑 · 教师版", bold, 22 px), as
// outlines: no font is loaded for the launch image.
const QString kLaunchCaption = QStringLiteral("launch-caption");

// The countdown's dark pill, painted: a style sheet would bring the style
// sheet engine into the first frame for one rounded rectangle.
class SkipBackground final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 51));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

// A tap area that draws nothing: the picture or the pill under it shows.
class TapArea final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

TAdLaunchImageView::TAdLaunchImageView(const QImage &launchImage, QWidget *window)
    : QWidget(window)
    , m_window(window)
    , m_launchImage(launchImage)
{
    // The label must exist before a resize event arrives, because resizeEvent() uses it unchecked.
    m_adImageView = new QLabel(this);
    m_adImageView->setScaledContents(true);
    setGeometry(window->rect());
    // A null image has no alpha channel, so the opaque attribute below is set for the drawn
    // version too. That holds because paintEvent() then fills the whole area with white.
    if (m_launchImage.isNull())
        prepareLaunchImage();
    // Standing, the advert hides the whole window: what lies under it (the
    // home, on a launch) is not drawn until the advert fades.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_launchImage.hasAlphaChannel());
}

void TAdLaunchImageView::prepareLaunchImage()
{
    platform::prefetchImages({{kLaunchCaption, {}}});
}

TAdLaunchImageView::~TAdLaunchImageView()
{
    // These widgets belong to the window and would outlive the view. The QPointers are null if the
    // window has already deleted them.
    if (m_detailButton)
        m_detailButton->deleteLater();
    if (m_skipView)
        m_skipView->deleteLater();
}

void TAdLaunchImageView::paintEvent(QPaintEvent *)
{
    // exchange returns the old flag, so the signal goes out in the first paint only, although
    // fading repaints the view many times.
    if (!std::exchange(m_painted, true))
        emit firstFramePainted();
    QPainter painter(this);
    // Moving the origin to the centre and back makes the image grow around its middle instead of
    // its top left corner.
    if (m_scale != 1) {
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(m_scale, m_scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    if (!m_launchImage.isNull()) {
        painter.drawImage(rect(), m_launchImage);
        return;
    }
    // The drawn launch image: white, the app's name centred in the band
    // under the picture.
    painter.fillRect(rect(), Qt::white);
    const QImage caption = platform::imageNamed(kLaunchCaption);
    // At a height of 667 the band starts at int(566.99) = 566 and is 101 high. A caption 22 high
    // is then drawn at 566 + (101 - 22) / 2 = 605.5.
    const int bandTop = int(height() * StartAdvertInforModel::kPictureHeightShare);
    const QSizeF shown = caption.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF((width() - shown.width()) / 2, bandTop + (height() - bandTop - shown.height()) / 2),
                             shown),
                      caption);
}

void TAdLaunchImageView::resizeEvent(QResizeEvent *)
{
    // The same rounding as for the caption band in paintEvent(), so picture and band meet without
    // a gap or overlap.
    const int h = int(height() * StartAdvertInforModel::kPictureHeightShare);
    m_adImageView->setGeometry(0, 0, width(), h);
}

// Before the display starts the image is only stored, and setURLString()'s deferred step puts it
// on the label. After that it goes on the label at once, so picture and display may come in either
// order.
void TAdLaunchImageView::setLauchImage(const QImage &image)
{
    m_lauchImage = image;
    if (m_pictureShown)
        m_adImageView->setPixmap(QPixmap::fromImage(m_lauchImage));
}

void TAdLaunchImageView::loadLauchImage(const QString &path)
{
    QPointer<TAdLaunchImageView> self(this);
    // Only the QImage is built on the worker. The view is touched, and the pixmap made, back on
    // the main thread, where the QPointer shows whether the view still exists.
    QThreadPool::globalInstance()->start([self, path] {
        QImage image(path);
        platform::dispatchMain([self, image] {
            if (!self)
                return;
            // A stored file that is no picture leaves nothing to show.
            if (image.isNull())
                self->skipBtnClick();
            else
                self->setLauchImage(image);
        });
    });
}

void TAdLaunchImageView::setURLString(const QString &url)
{
    m_URLString = url;
    QPointer<TAdLaunchImageView> self(this);
    // The zero delay lets the caller finish its setup first: a picture or display time set right
    // after this call, in the same turn, is still picked up.
    QTimer::singleShot(0, this, [this] {
        auto *effect = new QGraphicsOpacityEffect(m_adImageView);
        effect->setOpacity(0);
        m_adImageView->setGraphicsEffect(effect);
        m_pictureShown = true;
        if (!m_lauchImage.isNull())
            m_adImageView->setPixmap(QPixmap::fromImage(m_lauchImage));
        // With no start value set, the animation begins at the effect's current opacity, 0. It
        // starts after 100 ms and runs 300 ms, so the picture is fully visible about 400 ms into
        // the display.
        auto *appear = new QPropertyAnimation(effect, "opacity", this);
        appear->setDuration(kPictureFadeMs);
        appear->setEndValue(1.0);
        appear->setEasingCurve(QEasingCurve::OutCubic);
        QTimer::singleShot(kPictureDelayMs, this, [this, appear] {
            appear->start(QAbstractAnimation::DeleteWhenStopped);
            setEnterDetailPageBtn();
        });
        setSkipStartAdvertViewBtn();
    });
}

// Runs from a delayed timer, so the advert may already be over. A tap area made then would stay in
// the window with nothing left to remove it.
void TAdLaunchImageView::setEnterDetailPageBtn()
{
    if (m_finished)
        return;
    m_detailButton = new TapArea(m_window);
    m_detailButton->setObjectName(QString::number(kDetailButtonTag));
    // The label's geometry is relative to this view, so it is shifted by the view's position to
    // fit the window.
    m_detailButton->setGeometry(m_adImageView->geometry().translated(pos()));
    connect(m_detailButton, &QPushButton::clicked, this, &TAdLaunchImageView::enterBtnClick);
    m_detailButton->show();
    m_detailButton->raise();
    // The tap area was just raised to the top, so the pill has to go above it again to stay
    // visible and tappable.
    if (m_skipView)
        m_skipView->raise();
}

void TAdLaunchImageView::setSkipStartAdvertViewBtn()
{
    if (m_finished)
        return;
    m_skipView = new QWidget(m_window);
    // In a window 375 wide the pill starts at 285 and ends at 355, leaving 20 free on the right.
    m_skipView->setGeometry(m_window->width() - 20 - 70, 25, 70, 25);
    auto *background = new SkipBackground(m_skipView);
    background->setGeometry(0, 0, 70, 25);
    m_skipLabel = new QLabel(m_skipView);
    m_skipLabel->setGeometry(0, 0, 70, 25);
    m_skipLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_skipLabel->font();
    font.setPixelSize(14);
    font.setBold(true);
    m_skipLabel->setFont(font);
    auto palette = m_skipLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_skipLabel->setPalette(palette);
    m_skipLabel->setText(kSkipFormat.arg(m_secondsCountDown));
    auto *skip = new TapArea(m_skipView);
    skip->setObjectName(QString::number(kSkipButtonTag));
    skip->setGeometry(0, 0, 70, 25);
    connect(skip, &QPushButton::clicked, this, &TAdLaunchImageView::skipBtnClick);
    m_skipView->show();
    m_skipView->raise();
    // Without a positive display time there is nothing to count down.
    if (m_secondsCountDown <= 0) {
        removeSkipViewWhenEnd();
        return;
    }
    m_countDownTimer = new QTimer(this);
    m_countDownTimer->setInterval(1000);
    connect(m_countDownTimer, &QTimer::timeout, this, &TAdLaunchImageView::timeFireMethod);
    m_countDownTimer->start();
}

void TAdLaunchImageView::timeFireMethod()
{
    // Starting from 3, the ticks leave 2, 1 and 0, and the pill goes on the third. Its label
    // survives until the deferred deletion, so the text update below may still reach it, and qMax
    // keeps that from going negative.
    --m_secondsCountDown;
    if (m_secondsCountDown <= 0) {
        if (m_countDownTimer)
            m_countDownTimer->stop();
        removeSkipViewWhenEnd();
    }
    if (m_skipLabel)
        m_skipLabel->setText(kSkipFormat.arg(qMax<qint64>(0, m_secondsCountDown)));
}

void TAdLaunchImageView::showWithFadeAfter(int delayMs)
{
    setGeometry(m_window->rect());
    show();
    raise();
    QTimer::singleShot(qMax(0, delayMs), this, [this] { fadeOut(600, 1); });
}

void TAdLaunchImageView::fadeOut(int durationMs, qreal endScale)
{
    // A fade already running goes on to its own end. A tap on the picture during the 600 ms fade
    // therefore does not restart it with the zoom.
    if (m_finished || m_fading)
        return;
    m_fading = true;
    // The view turns translucent from here on, so Qt has to draw what lies beneath it again.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    const qreal startScale = m_scale;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, effect, startScale, endScale](const QVariant &v) {
        // The value is already eased. Halfway through a fade to 1.6 it is 0.875, which gives
        // opacity 0.125 and scale 1.525.
        const qreal t = v.toDouble();
        effect->setOpacity(1 - t);
        m_scale = startScale + (endScale - startScale) * t;
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        removeSkipViewWhenEnd();
        removeEnterDetailPageBtn();
        finish();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TAdLaunchImageView::finish()
{
    // Skipping during a fade can lead here twice; the flag keeps finished() from being emitted a
    // second time.
    if (m_finished)
        return;
    m_finished = true;
    if (m_countDownTimer)
        m_countDownTimer->stop();
    hide();
    emit finished();
    deleteLater();
}

// Ends the advert at once, without a fade. loadLauchImage() takes this way too when the file
// cannot be decoded.
void TAdLaunchImageView::skipBtnClick()
{
    if (m_countDownTimer)
        m_countDownTimer->stop();
    removeSkipViewWhenEnd();
    removeEnterDetailPageBtn();
    finish();
}

void TAdLaunchImageView::enterBtnClick()
{
    // Disabling stops a second tap from calling the delegate again. The button itself stays in the
    // window until the fade ends, so the delegate receives a live widget.
    if (m_detailButton)
        m_detailButton->setEnabled(false);
    removeSkipViewWhenEnd();
    QWidget *button = m_detailButton;
    QTimer::singleShot(100, this, [this] { fadeOut(1000, 1.6); });
    if (m_delegate)
        m_delegate->enterDetailPageBtnClicked(button);
}

void TAdLaunchImageView::removeEnterDetailPageBtn()
{
    // Finds the button by its object name among the window's direct children, which is why
    // setEnterDetailPageBtn() must name it with the same tag. It is hidden first because
    // deleteLater() waits for the event loop.
    if (auto *button = m_window->findChild<QPushButton *>(QString::number(kDetailButtonTag), Qt::FindDirectChildrenOnly)) {
        button->hide();
        button->deleteLater();
    }
    m_detailButton = nullptr;
}

void TAdLaunchImageView::removeSkipViewWhenEnd()
{
    if (m_skipView) {
        // The skip tap area is a child of this widget and may be the sender of the click being
        // handled, so deletion has to be deferred. Clearing the pointer makes repeated calls
        // harmless.
        m_skipView->hide();
        m_skipView->deleteLater();
        m_skipView = nullptr;
    }
}
