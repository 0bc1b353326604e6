/*
 * Records a clip in pieces: holding the button records, letting go pauses, and accepting stops the
 * recorder and delivers the file. viewDidLoad chooses a picture source, wires the recorder to it
 * and builds the views, which need the source. m_hasCapture says that a clip is open, so a press
 * continues it instead of beginning a new file. m_isCancel is set once by leave() and blocks
 * further presses and delivery. A finished clip comes back through delivered, which informs the
 * delegate and then leaves the screen.
 */
#include "video/LQVideoCaptureViewController.h"

#include "platform/foundation/Sandbox.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/media/VideoRecorder.h"
#include "platform/ui/ImageNamed.h"
#include "video/LQCaptureFocusView.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QUuid>

namespace {

const QColor kBackground(25, 23, 24);
const QColor kTrack(50, 46, 36);
const QColor kFill(91, 162, 27);
const QColor kRecordButton(51, 51, 51);
// Side of the record button at rest; pressRecord enlarges it and releaseRecord returns to this
// size.
constexpr int kRecordSide = 88;
constexpr int kSideButton = 50;

QString colorCss(const QColor &color)
{
    // HexRgb leaves out the alpha and gives a form style sheets accept: kFill becomes #5ba21b.
    return color.name(QColor::HexRgb);
}

// A moving test picture where the machine has no camera, so recording works
// everywhere.
QImage syntheticPicture()
{
    // The same 4:3 shape as the recording and the preview, so the picture is not distorted.
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, QColor(70, 130, 180));
    gradient.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(320, 240), 90, 90);
    return image;
}

// The record button: a circle at every size, also while it grows under the
// finger (a style sheet's fixed radius would leave a rounded square).
class RecordButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRecordButton);
        // The circle follows the shorter side and stays centred, so it is round even if the two
        // sides differ during the animation.
        const qreal side = std::min(width(), height());
        painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
        QFont font = painter.font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

LQVideoCaptureViewController::LQVideoCaptureViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

// The recorder is a child widget object and is destroyed after the members, the synthetic source
// among them, so it is cancelled here while its source still exists.
LQVideoCaptureViewController::~LQVideoCaptureViewController()
{
    if (m_recorder)
        m_recorder->cancel(); // an unfinished clip is nobody's
    if (m_source)
        m_source->stop();
}

void LQVideoCaptureViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);

    m_source = platform::CameraCaptureSource::current();
    // Without a camera a drawn picture takes its place, and the rest of the screen works with
    // m_source alike in both cases.
    if (!m_source) {
        auto synthetic = std::make_unique<platform::ImageCameraSource>(syntheticPicture());
        synthetic->setMoving(true);
        // The plain pointer is taken before the move, which leaves synthetic empty;
        // m_syntheticSource owns the object from then on.
        m_source = synthetic.get();
        m_syntheticSource = std::move(synthetic);
    }
    m_recorder = new platform::VideoRecorder(this);
    platform::VideoRecorder::Settings settings;
    settings.width = 480;
    settings.height = 360; // 4:3, as the preview shows it
    settings.videoBitRate = 3500000;
    settings.audioBitRate = 64000;
    settings.maxDurationMs = kMaxDurationMs;
    m_recorder->setSettings(settings);
    m_recorder->setCameraSource(m_source);
    connect(m_recorder, &platform::VideoRecorder::durationChanged, this, &LQVideoCaptureViewController::setProgressMs);
    connect(m_recorder, &platform::VideoRecorder::finished, this,
            [this](const QString &path, const QImage &cover, qint64) { delivered(path, cover); });
    // Capture errors (a discard's cancellation among them) change nothing on screen.
    connect(m_recorder, &platform::VideoRecorder::errorOccurred, this, [this](int, const QString &) {
        // The next press then begins a new file, and release and accept do nothing until it does.
        m_hasCapture = false;
    });
    // Built after the source is chosen, since the camera button and the viewfinder ask it, and
    // before it starts, so its pictures have somewhere to go.
    buildViews();
    m_source->start();
}

void LQVideoCaptureViewController::buildViews()
{
    // Falls back to 375 by 667 while the widget has no size. That gives a picture height of 281
    // and leaves 667 - 64 - 281 = 322 for the bottom panel.
    const int w = 375 > 0 && width() > 0 ? width() : 375;
    const int h = height() > 0 ? height() : 667;
    const int pictureHeight = w * 3 / 4;

    m_topBar = new QWidget(this);
    m_topBar->setGeometry(0, 0, w, 64);
    m_leaveButton = new QPushButton(QStringLiteral("取消"), m_topBar);
    m_leaveButton->setFlat(true);
    m_leaveButton->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 16px; border: none; }"
                                                "QPushButton:pressed { color: rgba(255,255,255,128); }"));
    m_leaveButton->setGeometry(8, 24, 50, 36);
    connect(m_leaveButton, &QPushButton::clicked, this, &LQVideoCaptureViewController::leave);
    m_switchButton = new QPushButton(m_topBar);
    m_switchButton->setFlat(true);
    m_switchButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_switchButton->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("capture-cam-switch-icon")))));
    m_switchButton->setIconSize(QSize(28, 22));
    m_switchButton->setGeometry(w - 52, 24, 44, 36);
    // Only a machine with a second camera has one to turn to.
    m_switchButton->setEnabled(m_source->cameraCount() > 1);
    connect(m_switchButton, &QPushButton::clicked, this, [this] {
        if (!m_source || m_source->cameraCount() < 2)
            return;
        // Steps through the cameras and wraps round: with two of them the index goes 0, 1, 0.
        m_source->selectCamera((m_source->cameraIndex() + 1) % m_source->cameraCount());
        // Any index but 0 counts as the front camera.
        m_frontCamera = m_source->cameraIndex() != 0;
    });

    m_cameraPreviewView = new QWidget(this);
    m_cameraPreviewView->setGeometry(0, 64, w, pictureHeight);
    m_cameraPreviewView->setStyleSheet(QStringLiteral("background: black;"));
    // Clicks on the preview are picked up in eventFilter, which places the focus square.
    m_cameraPreviewView->installEventFilter(this);
    if (QWidget *viewfinder = m_source->createViewfinder(m_cameraPreviewView)) {
        viewfinder->setGeometry(m_cameraPreviewView->rect());
        // Lets clicks fall through to the preview widget, where the event filter waits for them.
        viewfinder->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        // No live view from this source: its pictures, a few a second.
        m_previewPicture = new QLabel(m_cameraPreviewView);
        m_previewPicture->setGeometry(m_cameraPreviewView->rect());
        m_previewPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_previewTimer = new QTimer(this);
        m_previewTimer->setInterval(100);
        connect(m_previewTimer, &QTimer::timeout, this, [this] {
            // The picture may be delivered after this screen is gone, so the callback checks a
            // weak pointer first.
            QPointer<LQVideoCaptureViewController> self(this);
            if (m_source)
                m_source->capture([self](const QImage &image, const std::optional<platform::Error> &) {
                    if (self)
                        self->showPreviewFrame(image);
                });
        });
        m_previewTimer->start();
    }

    m_bottomPanel = new QWidget(this);
    // A window too short for bar and picture gives an empty panel rather than a negative height.
    const int panelHeight = std::max(0, h - 64 - pictureHeight);
    m_bottomPanel->setGeometry(0, 64 + pictureHeight, w, panelHeight);
    m_recordProgressBgView = new QWidget(m_bottomPanel);
    m_recordProgressBgView->setGeometry(0, 0, w, 4);
    m_recordProgressBgView->setStyleSheet(QStringLiteral("background: %1;").arg(colorCss(kTrack)));
    m_recordProgressBgView->hide();
    // A child of the track, so it is shown and hidden along with it.
    m_recordProgressView = new QWidget(m_recordProgressBgView);
    m_recordProgressView->setGeometry(0, 0, 0, 4);
    m_recordProgressView->setStyleSheet(QStringLiteral("background: %1;").arg(colorCss(kFill)));

    m_recordButton = new RecordButton(QStringLiteral("按下录制"), m_bottomPanel);
    m_recordButton->setGeometry((w - kRecordSide) / 2, (panelHeight - kRecordSide) / 2, kRecordSide, kRecordSide);
    // Press and release are handled separately, because recording lasts as long as the button is
    // held.
    connect(m_recordButton, &QPushButton::pressed, this, &LQVideoCaptureViewController::pressRecord);
    connect(m_recordButton, &QPushButton::released, this, &LQVideoCaptureViewController::releaseRecord);

    // The side buttons are centred in the gaps beside the record button. At a width of 375 that
    // button starts at x 143, so the centres lie at 71 and 304.
    const int left = m_recordButton->x();
    m_cancelButton = new QPushButton(m_bottomPanel);
    m_acceptButton = new QPushButton(m_bottomPanel);
    const struct
    {
        QPushButton *button;
        const char *image;
        int centerX;
    } sides[] = {{m_cancelButton, "capture-cam-cachel-icon", left / 2},
                 {m_acceptButton, "capture-cam-accept-icon", w - left / 2}};
    for (const auto &side : sides) {
        side.button->setGeometry(side.centerX - kSideButton / 2, panelHeight / 2 - kSideButton / 2, kSideButton,
                                 kSideButton);
        side.button->setFlat(true);
        side.button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        side.button->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QString::fromLatin1(side.image)))));
        side.button->setIconSize(QSize(kSideButton, kSideButton));
        side.button->hide();
    }
    connect(m_cancelButton, &QPushButton::clicked, this, &LQVideoCaptureViewController::discard);
    connect(m_acceptButton, &QPushButton::clicked, this, &LQVideoCaptureViewController::accept);
    m_topBar->raise();
}

// Builds the label and its timer on first use. Code that touches m_hintTimer has to call this
// first, as showHint does.
QLabel *LQVideoCaptureViewController::shortHintView()
{
    if (!m_shortHintView) {
        m_shortHintView = new QLabel(m_cameraPreviewView);
        m_shortHintView->setAlignment(Qt::AlignCenter);
        m_shortHintView->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                                           .arg(colorCss(kFill)));
        auto *glow = new QGraphicsDropShadowEffect(m_shortHintView);
        glow->setOffset(0, 0);
        glow->setBlurRadius(6);
        glow->setColor(Qt::yellow);
        m_shortHintView->setGraphicsEffect(glow);
        m_shortHintView->hide();
        m_hintTimer = new QTimer(this);
        m_hintTimer->setSingleShot(true);
        connect(m_hintTimer, &QTimer::timeout, this, &LQVideoCaptureViewController::hideHint);
    }
    return m_shortHintView;
}

void LQVideoCaptureViewController::showHint(const QString &text)
{
    auto *hint = shortHintView();
    m_hintTimer->stop();
    hint->setText(text);
    // The label must take the size of its new text before the move below, which centres it by that
    // size.
    hint->adjustSize();
    hint->move((m_cameraPreviewView->width() - hint->width()) / 2,
               m_cameraPreviewView->height() - 10 - hint->height());
    hint->show();
    // Keeps the label above the viewfinder or picture that shares the preview.
    hint->raise();
    // Shown for 2 s after its 0.2 s fade-in.
    m_hintTimer->start(2200);
}

void LQVideoCaptureViewController::hideHint()
{
    if (m_shortHintView)
        m_shortHintView->hide();
}

qint64 LQVideoCaptureViewController::recordedMs() const
{
    return m_recorder ? m_recorder->duration() : 0;
}

// Fills the track in proportion to the time limit, and a duration past the limit counts as the
// limit. Multiplying before dividing keeps the fraction: half the limit on a track 375 wide fills
// 187 pixels.
void LQVideoCaptureViewController::setProgressMs(qint64 ms)
{
    const int w = m_recordProgressBgView->width();
    m_recordProgressView->setGeometry(0, 0, int(w * std::min<qint64>(ms, kMaxDurationMs) / kMaxDurationMs), 4);
}

// Starts or continues the clip and brings up the accept and cancel buttons. Once leave() has run,
// a press is ignored.
void LQVideoCaptureViewController::pressRecord()
{
    if (m_isCancel)
        return;
    m_cancelButton->show();
    m_acceptButton->show();
    m_recordProgressBgView->show();
    const QRect small = m_recordButton->geometry();
    auto *grow = new QPropertyAnimation(m_recordButton, "geometry", m_recordButton);
    grow->setDuration(200);
    // Grows by a quarter around the centre: 88 becomes 110, with the corner 55 left of and above
    // the middle. No start value is set, so the animation begins at the current geometry.
    grow->setEndValue(QRect(small.center().x() - small.width() * 5 / 8, small.center().y() - small.height() * 5 / 8,
                            small.width() * 5 / 4, small.height() * 5 / 4));
    grow->start(QAbstractAnimation::DeleteWhenStopped);
    if (!m_hasCapture) {
        // A fresh unique name per clip, so a new recording cannot overwrite one already handed to
        // the delegate.
        const auto path = QDir(platform::Sandbox::tmp())
                              .filePath(QStringLiteral("capture-%1.mp4").arg(QUuid::createUuid().toString(QUuid::Id128)));
        // If the recorder refuses to start, no clip is open and the next press tries again with a
        // new file.
        m_hasCapture = m_recorder->record(path);
    } else {
        // No path this time: the open clip already has its file.
        m_recorder->record(QString());
    }
    showHint(kReleaseToPause);
}

void LQVideoCaptureViewController::releaseRecord()
{
    auto *shrink = new QPropertyAnimation(m_recordButton, "geometry", m_recordButton);
    shrink->setDuration(200);
    const int panelHeight = m_bottomPanel->height();
    // The resting place is worked out anew instead of from the current geometry, which may be
    // halfway through growing.
    shrink->setEndValue(QRect((m_bottomPanel->width() - kRecordSide) / 2, (panelHeight - kRecordSide) / 2, kRecordSide,
                              kRecordSide));
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
    // The clip may have ended or failed while the button was held; the button still shrinks, but
    // there is nothing to pause.
    if (!m_hasCapture)
        return;
    m_recorder->pause();
    // Shows seconds with one decimal, so 3200 ms reads 3.2.
    showHint(kRecordedFormat.arg(double(m_recorder->duration()) / 1000.0, 0, 'f', 1));
}

void LQVideoCaptureViewController::accept()
{
    if (!m_hasCapture)
        return;
    // A clip that is too short stays open, so the user can hold the button again and add to it.
    if (m_recorder->duration() < kMinDurationMs) {
        showHint(kTooShort);
        return;
    }
    // Delivery does not happen here: the recorder's finished signal brings the file to delivered.
    m_recorder->stop();
}

void LQVideoCaptureViewController::delivered(const QString &path, const QImage &cover)
{
    // Cleared before leave() below, which would otherwise cancel the recorder for a clip that is
    // already finished.
    m_hasCapture = false;
    // The clip was completed after the user left, so no one is told and its file is removed.
    if (m_isCancel) {
        QFile::remove(path);
        return;
    }
    if (m_delegate) {
        // The delegate hears twice about the same file, first with the path alone and then with
        // the cover picture.
        m_delegate->VideoCaptureViewControllerVideoPath(this, path);
        m_delegate->VideoCaptureViewControllerVideoPathThumbnail(this, path, cover);
    }
    leave();
}

// Drops the clip but stays on the screen, back in the look it had before the first press; the next
// press begins a new file.
void LQVideoCaptureViewController::discard()
{
    if (m_hasCapture)
        m_recorder->cancel();
    m_hasCapture = false;
    setProgressMs(0);
    m_recordProgressBgView->hide();
    m_cancelButton->hide();
    m_acceptButton->hide();
}

// Reached from the top-left button and after delivery. The flag lets it run once, so the screen is
// not dismissed twice.
void LQVideoCaptureViewController::leave()
{
    if (m_isCancel)
        return;
    // Set before the recorder is cancelled, so a clip finishing at that moment is dropped in
    // delivered instead of reaching the delegate.
    m_isCancel = true;
    if (m_hasCapture)
        m_recorder->cancel();
    m_hasCapture = false;
    if (m_previewTimer)
        m_previewTimer->stop();
    if (m_source)
        m_source->stop();
    dismissViewController(true);
}

void LQVideoCaptureViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    // Stops the picture requests also when the screen goes away by another route than leave().
    if (m_previewTimer)
        m_previewTimer->stop();
}

void LQVideoCaptureViewController::showPreviewFrame(const QImage &frame)
{
    if (!m_previewPicture || frame.isNull())
        return;
    const QSize area = m_previewPicture->size();
    // Scaled to cover the area, then cut to its middle. A 1280 by 720 frame for a 400 by 300 area
    // becomes 533 by 300, and 66 pixels go on the left.
    const QImage filled = frame.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    m_previewPicture->setPixmap(QPixmap::fromImage(
        filled.copy((filled.width() - area.width()) / 2, (filled.height() - area.height()) / 2, area.width(),
                    area.height())));
}

// Shows a 60 pixel square centred on the point, so a click at (100, 80) puts its corner at (70,
// 50). An earlier square is removed first, leaving one at a time.
void LQVideoCaptureViewController::focusAt(const QPoint &point)
{
    if (m_focusView)
        m_focusView->deleteLater();
    m_focusView = new LQCaptureFocusView(m_cameraPreviewView);
    m_focusView->setGeometry(point.x() - 30, point.y() - 30, 60, 60);
    m_focusView->show();
    m_focusView->startAnimation();
    // The machine's sources focus by themselves; the square goes once it would have.
    m_focusView->stopAnimation();
}

bool LQVideoCaptureViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cameraPreviewView && event->type() == QEvent::MouseButtonRelease) {
        // The cast is sound because the event type was checked just above. The position is
        // relative to the preview, the same coordinates focusAt uses for the square.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            focusAt(mouse->position().toPoint());
    }
    // The event is passed on, not swallowed, so the base class still decides what happens to it.
    return CommonViewController::eventFilter(watched, event);
}
