/*
 * Scans QR codes and opens what they contain, either a web page or plain text. With a camera, a
 * timer requests frames, each is cropped to the scan window and decoded, and the first code found
 * stops the reading and goes through the success hook to scanRequestHandle. Pictures from the
 * photo library join the same path there. resultForScannedText decides between page and text, and
 * openResult pushes the page. A second timer moves the scan line, and the navigation bar is
 * darkened while the screen shows.
 */
#include "account/LQJoinViewController.h"

#include "platform/foundation/Digest.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/media/QRCode.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "ui/BaseImagePickerController.h"
#include "ui/ScreenLook.h"
#include "ui/THCWebViewController.h"

#include <QLabel>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Shared by every scanner: the next tick starts a new sweep.
bool s_newSweep = true;

// The line starts at kWindowTop (185) and moves 5 per tick: after 38 steps it is at 375, the first
// position not below 373, and the next tick takes it back to 185. At 50 ms a tick, a sweep lasts
// about two seconds.
constexpr int kLineBottom = 373;
constexpr int kLineStep = 5;

// Accepts ASCII digits alone, so digits of other scripts are refused. The empty check is needed
// because all_of is true for an empty range.
bool isClassId(const QString &text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

// The timers are made here but not started, so isReading, stopQVQRCodeReading and the destructor
// work even if the view never loaded.
LQJoinViewController::LQJoinViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_lineTimer(new QTimer(this))
    , m_frameTimer(new QTimer(this))
{
    setHidesBottomBarWhenPushed(true);
    m_lineTimer->setInterval(50);
    connect(m_lineTimer, &QTimer::timeout, this, [this] { moveLine(); });
    m_frameTimer->setInterval(kFrameIntervalMs);
    connect(m_frameTimer, &QTimer::timeout, this, [this] { readFrame(); });
}

LQJoinViewController::~LQJoinViewController()
{
    // The camera is the machine's, shared with other screens: let it rest.
    stopQVQRCodeReading();
}

LQJoinViewController::ScanResult LQJoinViewController::resultForScannedText(const QString &text,
                                                                            const QString &loginName,
                                                                            const QString &password)
{
    if (text.startsWith(QLatin1String("http"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && !url.host().isEmpty())
            return {url, {}, {}};
        return {{}, {}, text};
    }
    // With a login name and password present, "pages/joinclass.jsp?classId=42" leaves "42" as the
    // class id, and the address is rebuilt on the configured base with classId, userName and
    // password as its query. With "4a2", or with either credential empty, the scanned text is
    // shown instead.
    if (text.startsWith(kJoinPrefix)) {
        const QString classId = text.mid(kJoinPrefix.size());
        if (!isClassId(classId) || loginName.isEmpty() || password.isEmpty())
            return {{}, {}, text};
        QUrl url(ServiceConfig::mainBase() + QStringLiteral("/pages/joinclass.jsp"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("classId"), classId);
        query.addQueryItem(QStringLiteral("userName"), loginName);
        query.addQueryItem(QStringLiteral("password"), platform::md5Hex(password));
        url.setQuery(query);
        return {url, QStringLiteral("加入班级"), {}};
    }
    return {{}, {}, text};
}

void LQJoinViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("加入班级"));
    setShowLeft(true);
    QPointer<LQJoinViewController> self(this);
    auto *album = new platform::BarButtonItem(QStringLiteral("相册"), [self] {
        if (self)
            self->photoClick();
    });
    album->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(album);
    // With a camera its picture fills the screen behind the overlay and its
    // frames are read live; without one the overlay shows over the white
    // view and pictures come from the library only.
    m_camera = platform::CameraCaptureSource::current();
    if (m_camera) {
        m_viewfinder = m_camera->createViewfinder(this);
        if (m_viewfinder) {
            m_viewfinder->setGeometry(rect());
            // Put at the bottom of the stack so that the masks, frame and line created next are
            // drawn over the picture.
            m_viewfinder->lower();
        }
    }
    buildOverlay();
    layoutOverlay();
    // Frames are requested from a timer tick, which comes after this method has returned, so the
    // hooks assigned below are in place before the first code can be found.
    startQVQRCodeReading();
    m_successBlock = [](LQJoinViewController *scanner, const QString &text) { scanner->scanRequestHandle(text); };
    m_failBlock = [](LQJoinViewController *scanner) {
        platform::StatusHUD::showErrorWithStatus(QStringLiteral("扫描失败，请重试"));
        if (scanner->presentingViewController())
            scanner->dismissViewController(true);
    };
    m_cancleBlock = [](LQJoinViewController *scanner) {
        platform::StatusHUD::showInfoWithStatus(QStringLiteral("取消扫描"));
        // Inside a navigation controller nothing is dismissed here; goBack pops the screen itself
        // after calling this hook.
        if (scanner->presentingViewController() && !scanner->navigationController())
            scanner->dismissViewController(true);
    };
}

void LQJoinViewController::buildOverlay()
{
    const auto mask = [this] {
        auto *view = new QWidget(this);
        view->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 77);"));
        m_masks.append(view);
        return view;
    };
    // layoutOverlay uses these four by index: above, left of, right of and below the scan window.
    for (int i = 0; i < 4; ++i)
        mask();
    // The number serves both as image name and as object name; layoutOverlay finds the corners by
    // it in the order top left, top right, bottom left, bottom right.
    for (int i = 1; i <= 4; ++i) {
        auto *corner = new platform::ImageView(platform::imageNamed(QStringLiteral("ScanQR%1").arg(i)), this);
        corner->setObjectName(QStringLiteral("ScanQR%1").arg(i));
        corner->sizeToFit();
    }
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("scanFrame"));
    frame->setStyleSheet(QStringLiteral("border: 2px solid rgb(0, 200, 0); background: transparent;"));
    auto *hint = new QLabel(QStringLiteral("将二维码置于框内,即可自动扫描"), this);
    hint->setObjectName(QStringLiteral("scanHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: bold; background: transparent;"));
    m_line = new platform::ImageView(platform::imageNamed(QStringLiteral("ff_QRCodeScanLine.png")), this);
    m_line->setContentMode(platform::ImageView::ContentMode::ScaleToFill);
    // Made after the screen may already be on show.
    for (auto *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
}

void LQJoinViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutOverlay();
}

void LQJoinViewController::layoutOverlay()
{
    // A resize can arrive before buildOverlay has run, when there is nothing to place.
    if (m_masks.size() != 4)
        return;
    if (m_viewfinder)
        m_viewfinder->setGeometry(rect());
    const int w = width();
    const int left = (w - kWindowSide) / 2;
    const int bottom = kWindowTop + kWindowSide;
    m_masks[0]->setGeometry(0, 0, w, kWindowTop);
    m_masks[1]->setGeometry(0, kWindowTop, left, kWindowSide);
    // Takes whatever width remains, so an odd leftover pixel leaves no gap: at width 375 the left
    // mask is 87 wide and the right one 375 - 87 - 200 = 88.
    m_masks[2]->setGeometry(left + kWindowSide, kWindowTop, w - left - kWindowSide, kWindowSide);
    // On a view shorter than 385 the bottom mask gets height 0 instead of a negative one.
    m_masks[3]->setGeometry(0, bottom, w, std::max(0, height() - bottom));
    const QPoint corners[] = {{left, kWindowTop}, {left + kWindowSide, kWindowTop}, {left, bottom},
                              {left + kWindowSide, bottom}};
    for (int i = 0; i < 4; ++i) {
        // Shifted by half its own size, so that the image is centred on the corner point.
        if (auto *corner = findChild<platform::ImageView *>(QStringLiteral("ScanQR%1").arg(i + 1)))
            corner->move(corners[i] - QPoint(corner->width() / 2, corner->height() / 2));
    }
    if (auto *frame = findChild<QWidget *>(QStringLiteral("scanFrame")))
        frame->setGeometry(left - 1, kWindowTop - 1, kWindowSide + 2, kWindowSide + 2);
    if (auto *hint = findChild<QLabel *>(QStringLiteral("scanHint")))
        hint->setGeometry(left, bottom + 25, kWindowSide, 20);
    if (m_line)
        m_line->setGeometry((w - 300) / 2, m_line->y() < kWindowTop ? kWindowTop : m_line->y(), 300, 11);
}

// Advances the scan line by one tick. A new sweep puts it at the top and moves it in the same
// tick, so it shows at 190 first; the return from the bottom uses up a tick of its own and shows
// it at 185.
void LQJoinViewController::moveLine()
{
    if (!m_line)
        return;
    if (s_newSweep) {
        m_line->move(m_line->x(), kWindowTop);
        s_newSweep = false;
    } else if (m_line->y() < kWindowTop) {
        // A line above the window is not moved now; setting the flag makes the next tick start
        // from the top.
        s_newSweep = !s_newSweep;
        return;
    } else if (m_line->y() >= kLineBottom) {
        m_line->move(m_line->x(), kWindowTop);
        return;
    }
    m_line->move(m_line->x(), m_line->y() + kLineStep);
}

// Without a camera just the line moves, so isReading answers true while isCameraReading answers
// false.
void LQJoinViewController::startQVQRCodeReading()
{
    m_lineTimer->start();
    if (m_camera) {
        m_camera->start();
        m_frameTimer->start();
    }
}

void LQJoinViewController::stopQVQRCodeReading()
{
    m_lineTimer->stop();
    // The camera is stopped only if this scanner was taking frames from it, so a scanner that is
    // idle does not interrupt another screen's use. Calling this twice is harmless for the same
    // reason.
    if (m_frameTimer->isActive()) {
        m_frameTimer->stop();
        if (m_camera)
            m_camera->stop();
    }
}

bool LQJoinViewController::isCameraReading() const
{
    return m_frameTimer->isActive();
}

// Maps the window from view to frame pixels. For a view of 400x800 and a frame of 800x400, the
// scale is max(0.5, 2) = 2 and the scaled frame overhangs by 600 on the left and right. The window
// at (100, 185) becomes (700 / 2, 185 / 2) = (350, 92.5) with side 100, and rounding outward gives
// (350, 92, 100, 101).
QRect LQJoinViewController::scanWindowInFrame(const QSize &frame, const QSize &view)
{
    if (frame.isEmpty() || view.isEmpty())
        return {};
    const qreal scale = std::max(qreal(view.width()) / frame.width(), qreal(view.height()) / frame.height());
    const QPointF overflow((frame.width() * scale - view.width()) / 2, (frame.height() * scale - view.height()) / 2);
    const QRectF window((view.width() - kWindowSide) / 2, kWindowTop, kWindowSide, kWindowSide);
    const QRectF inFrame((window.topLeft() + overflow) / scale, window.size() / scale);
    // Clipped to the frame, so a view too short to show the window yields an empty rectangle,
    // which frameRead skips.
    return inFrame.toAlignedRect().intersected(QRect(QPoint(0, 0), frame));
}

void LQJoinViewController::readFrame()
{
    // One frame at a time: a slow camera skips ticks instead of piling up.
    if (!m_camera || m_frameOut)
        return;
    m_frameOut = true;
    QPointer<LQJoinViewController> self(this);
    m_camera->capture([self](const QImage &frame, const std::optional<platform::Error> &error) {
        // The capture may finish after the scanner was destroyed.
        if (!self)
            return;
        // Cleared before the error test, since a failed capture that left it set would block all
        // later frames.
        self->m_frameOut = false;
        // A frame that arrives after reading stopped, or a failed one, is not read.
        if (!error && self->isCameraReading())
            self->frameRead(frame);
    });
}

void LQJoinViewController::frameRead(const QImage &frame)
{
    // Only what shows through the scan window counts, as on the phone.
    const QRect window = scanWindowInFrame(frame.size(), size());
    if (window.isEmpty())
        return;
    const QStringList codes = platform::QRCode::decode(frame.copy(window));
    // A frame without a code is the usual case: reading simply goes on.
    if (codes.isEmpty())
        return;
    // Stopped before the hook runs, so that the next tick cannot read the same code again and open
    // a second page.
    stopQVQRCodeReading();
    const QString text = codes.first();
    // A code was found but its content is empty: this counts as a failed scan, unlike a frame
    // without a code.
    if (!text.isEmpty()) {
        if (m_successBlock)
            m_successBlock(this, text);
    } else if (m_failBlock) {
        m_failBlock(this);
    }
}

// Stops the reading before the hook runs; goBack takes this path, so leaving by the back item also
// shows the cancel message.
void LQJoinViewController::cancleQVQRCodeReading()
{
    stopQVQRCodeReading();
    if (m_cancleBlock)
        m_cancleBlock(this);
}

bool LQJoinViewController::isReading() const
{
    return m_lineTimer->isActive();
}

void LQJoinViewController::photoClick()
{
    QPointer<LQJoinViewController> self(this);
    BaseImagePickerController::pickOne(
        this, BaseImagePickerController::SourceType::PhotoLibrary, false,
        [self](const QImage &picture) {
            if (self)
                self->readPicture(picture);
        },
        [self] {
            // Back from the library without a picture: the camera reads again.
            if (self)
                self->startQVQRCodeReading();
        });
}

QStringList LQJoinViewController::readPicture(const QImage &picture)
{
    const QStringList codes = platform::QRCode::decode(picture);
    if (codes.isEmpty()) {
        (new platform::AlertView(QStringLiteral("扫描结果"), QStringLiteral("未找到二维码"), nullptr,
                                 QStringLiteral("确定"), {QStringLiteral("取消")}))->show();
        return codes;
    }
    // Each code in the picture is handled in turn, so a picture with two codes makes two calls to
    // openResult.
    for (const auto &code : codes)
        scanRequestHandle(code);
    startQVQRCodeReading();
    return codes;
}

void LQJoinViewController::scanRequestHandle(const QString &text)
{
    // The login is read at the time of the scan, so a join code uses the credentials stored at
    // that moment.
    auto &preference = Preference::defaultPreference();
    openResult(resultForScannedText(text, preference.orbitCampusUserId(), preference.orbitCampusPassword()));
}

void LQJoinViewController::openResult(const ScanResult &result)
{
    // A replacement hook takes over completely: no page is created and nothing is pushed.
    if (m_openResult) {
        m_openResult(result);
        return;
    }
    auto *page = new THCWebViewController;
    if (result.isPage())
        page->setUrl(result.url);
    else
        page->setContentString(result.text);
    if (!result.title.isEmpty())
        page->setTitleMessage(result.title);
    page->setHidesBottomBarWhenPushed(true);
    // Back from the join page closes the scanner too.
    QPointer<platform::ViewController> target = m_lastTopViewController;
    page->setLeftItemAction([target](BaseViewController *screen) {
        auto *navigation = screen->navigationController();
        if (!navigation)
            return;
        // Checked at the time of the tap: a target that is gone or no longer on the stack falls
        // back to the root screen.
        if (target && navigation->viewControllers().contains(target.data()))
            navigation->popToViewController(target, true);
        else
            navigation->popToRootViewController(true);
    });
    if (auto *navigation = navigationController())
        navigation->pushViewController(page, true);
    else
        delete page;
}

void LQJoinViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    darkenBar();
}

void LQJoinViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    restoreBar();
}

void LQJoinViewController::darkenBar()
{
    auto *navigation = navigationController();
    if (!navigation)
        return;
    auto *bar = navigation->navigationBar();
    // Saved before the tint is overwritten by the transparent one below.
    m_preBarTinColor = bar->barTintColor();
    bar->setBarTintColor(QColor(0, 0, 0, 0));
    QImage band(1, platform::NavigationBar::kHeight, QImage::Format_ARGB32_Premultiplied);
    // Alpha 77 of 255 is about 30 percent black, the same as the masks around the scan window, so
    // bar and overlay match.
    band.fill(QColor(0, 0, 0, 77));
    bar->setBackgroundImage(band);
    QImage line(1, 1, QImage::Format_ARGB32_Premultiplied);
    line.fill(QColor(0, 0, 0, 77));
    bar->setShadowImage(line);
}

void LQJoinViewController::restoreBar()
{
    auto *navigation = navigationController();
    if (!navigation)
        return;
    auto *bar = navigation->navigationBar();
    bar->setBackgroundImage(QImage());
    bar->setShadowImage(std::nullopt);
    if (m_preBarTinColor.isValid())
        bar->setBarTintColor(m_preBarTinColor);
    bar->setBarTintColor(ScreenLook::barTint());
}

void LQJoinViewController::goBack()
{
    // The order matters: reading stops first, and the bar is restored before the pop while
    // navigationController still leads to it. viewWillDisappear may restore it again, which just
    // sets the same images anew.
    cancleQVQRCodeReading();
    restoreBar();
    if (auto *navigation = navigationController())
        navigation->popToRootViewController(true);
}
