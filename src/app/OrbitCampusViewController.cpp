/*
 * Builds the home screen: a school banner with a blurred introduction strip, a paged grid of
 * function tiles with counters, and a floating activity picture. The window's height picks a size
 * class, from which the grid, the tiles and the strip take their measures. A tile's position in
 * the table ties everything together: its tag, the screen it opens and the badge it carries.
 * Counters are read through ShellHooks and refreshed by a notification. The activity is requested
 * after the first frame, on activation and on a profile change, and its reply shows or removes the
 * picture.
 */
#include "app/OrbitCampusViewController.h"

#include "app/AppDelegate.h"
#include "ui/ScreenRegistry.h"
#include "app/ShellPresenter.h"
#include "ui/ShellHooks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/kits/push/PushKit.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/FirstFrame.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "util/UIImageUtil.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The grid is drawn without style sheets: one on the grid's container would
// put every tile under the style sheet engine, the slowest part of showing
// the home.

// A tile is a button that draws nothing itself: its icon and title are its
// children.
class TileButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // Painting nothing leaves the look to the child labels, while the button still handles presses
    // and clicks.
    void paintEvent(QPaintEvent *) override {}
};

// The counter on a tile: white text on a blue pill.
class TileBadge final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel opens its own on the same widget;
            // two active painters on one widget are not allowed.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(77, 189, 251));
            // At the badge's height of 16 the radius is 8, which makes the ends half circles. A
            // lower badge gets half its height instead.
            const qreal radius = std::min(8.0, height() / 2.0);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QLabel::paintEvent(event);
    }
};

void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    // The palette is copied, changed in one role and set back, so the other colours stay as they
    // were.
    auto palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

struct Tile
{
    const char *title;
    const char *directorTitle; // null: the same for everyone
    const char *image;
    const char *counter;       // null: no badge
};

// The order is part of the logic. Index i gives the tag kTileTagBase + i, funBtnClickedAction
// switches on that index, and the badge setters pass fixed ones such as 7 for the system notices.
// Moving a row means changing those places too.
const Tile kTiles[OrbitCampusViewController::kTileCount] = {
    {"宝宝考勤", nullptr, "考勤系统_icon", "14"},
    {"宝宝食谱", nullptr, "宝宝食谱_icon_", nullptr},
    {"周计划表", nullptr, "课程表_icon_", nullptr},
    {"校务通知", nullptr, "校务通知_icon", "11"},
    {"我的考勤", "教师考勤", "个人考勤_icon", "15"},
    {"班级通知", nullptr, "班级通知_icon", "7"},
    {"班级作业", nullptr, "班级作业_icon_", nullptr},
    {"系统通知", nullptr, "通知_icon", "1"},
    {"课堂视频", nullptr, "课堂视频_icon", nullptr},
    {"园方动态", nullptr, "园方动态_icon_", nullptr},
};

// Four columns by two rows; the loop that builds the tiles derives column and row from this
// layout.
constexpr int kTilesPerPage = 8;
// A finger that moves further than this across the grid swipes; within it, it taps.
constexpr int kSwipeThreshold = 10;
constexpr qreal kBadgeOffsetFactor = 0.2928864375618724;
const QColor kBadgeColor(77, 189, 251);
const QColor kTitleColor(74, 74, 74);
const QString kActivityLogoType = QStringLiteral("FLASH");
const QString kLotteryPlaceholder = QStringLiteral("lottery_draw_float_icon");

// A missing value counts as not a director. The tile titles ask this once, when the grid is built,
// whereas funBtnClickedAction asks again at each tap.
bool isDirector()
{
    return platform::UserDefaults::standard().string(AppDelegate::kIsDirectorKey) == QLatin1String("Y");
}

// The page dots under the grid.
class PageDots final : public QWidget
{
public:
    // The dots may lie over the grid, so they let the mouse through to it.
    explicit PageDots(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setPages(int pages) { m_pages = pages; update(); }
    void setCurrent(int page) { m_current = page; update(); }
    [[nodiscard]] int current() const { return m_current; }
    [[nodiscard]] int pages() const { return m_pages; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr qreal dot = 7, gap = 9;
        // Centres the row of dots: two pages take 2 * 7 + 9 = 23, so on a width of 375 the dots
        // start at 176 and 192.
        const qreal total = m_pages * dot + (m_pages - 1) * gap;
        qreal x = (width() - total) / 2;
        for (int i = 0; i < m_pages; ++i, x += dot + gap) {
            painter.setBrush(i == m_current ? QColor::fromRgbF(0.3f, 0.5f, 0.17f) : QColor(Qt::lightGray));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(x, (height() - dot) / 2, dot, dot));
        }
    }

private:
    int m_pages = 0;
    int m_current = 0;
};

qreal stripHeight(const OrbitCampusViewController::SizeClass &sizeClass)
{
    // A size class may leave the strip at 0, which stands for the usual 45. layoutScreen applies
    // the same rule, and the two must agree or the picture would not fit its label.
    return sizeClass.strip > 0 ? sizeClass.strip : 45;
}

OrbitCampusViewController::SizeClass sizeClassOfScreen(const QSize &screen)
{
    // A screen without a height is treated as one of 667.
    return OrbitCampusViewController::sizeClassFor(screen.height() > 0 ? screen.height() : 667);
}

// The introduction's background: the banner's bottom strip, blurred and
// tinted. Null when the banner is too small to have one.
QImage drawIntroStrip(const OrbitCampusViewController::SizeClass &sizeClass)
{
    const auto banner = platform::imageNamed(sizeClass.banner);
    const qreal strip = stripHeight(sizeClass);
    const qreal scale = banner.devicePixelRatio();
    if (banner.isNull() || banner.height() / scale <= strip * scale)
        return {};
    // Works in the banner's pixels: with a scale of 2 and a strip of 45, the band is the lowest 90
    // rows, so a picture 600 pixels high is cut at row 510.
    const int bandTop = int(banner.height() - strip * scale);
    const auto band = banner.copy(QRect(0, bandTop, banner.width(), banner.height() - bandTop));
    // Blurred at half the strip's point size, not the banner's pixels: a
    // blur looks the same scaled up (the label stretches it over the strip)
    // and costs a fraction on every start. The radius is 7 pixels of a @2x
    // banner, whatever the screen's scale.
    constexpr qreal kBlurPoints = 3.5;
    // The lower limit of 1 keeps a very small band from being scaled to an empty image. A band of
    // 750 by 90 pixels at scale 2 becomes 187 by 22.
    const QSize halfPoints(std::max(1, int(band.width() / scale / 2)), std::max(1, int(band.height() / scale / 2)));
    auto blurred = UIImageUtil::blurryImageWithBlurLevel(
        band.scaled(halfPoints, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), kBlurPoints / 2, 0);
    QPainter tint(&blurred);
    // An alpha of 77 out of 255 lays about 30 percent grey over the blur.
    tint.fillRect(blurred.rect(), QColor(136, 136, 136, 77));
    return blurred;
}

// The strip as the picture cache keeps it, drawn once whoever asks first.
platform::ImageToDraw introStrip(const OrbitCampusViewController::SizeClass &sizeClass)
{
    // Several size classes share a banner file, so the key holds the strip's height as well;
    // otherwise one class could be given the strip of another. The size class is captured by value
    // because the drawing may run after the caller's copy is gone.
    return {QStringLiteral("%1 strip %2").arg(sizeClass.banner).arg(stripHeight(sizeClass)),
            [sizeClass] { return drawIntroStrip(sizeClass); }};
}

} // namespace

OrbitCampusViewController::OrbitCampusViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_shouldLotteryDrawBtnAnimation(true)
{
}

OrbitCampusViewController::~OrbitCampusViewController()
{
    // The observers added in viewDidLoad capture this, so they have to go before the object does.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

OrbitCampusViewController::SizeClass OrbitCampusViewController::sizeClassFor(qreal h)
{
    // The classes are tried from the shortest screen up and the first match wins; the extra 0.1
    // keeps a height of exactly 667 in its own class. There the third value is 667 - 300 - 64 - 49
    // = 254. Above 736.1 the values no longer depend on the height.
    if (h <= 480.1)
        return {QStringLiteral("banner_4_4s.png"), 40, h - 210 - 64 - 49, 40, 10, 5, 1, 12, 0, 0, 13};
    if (h <= 568.1)
        return {QStringLiteral("banner.png"), 42, h - 252.5 - 64 - 49, 43, 12, 8, 5, 13, 12, 12, 18};
    if (h <= 667.1)
        return {QStringLiteral("banner_6_6s.png"), 45, h - 300 - 64 - 49, 52, 13, 13, 8, 13, 22, 22, 22};
    if (h <= 736.1)
        return {QStringLiteral("banner.png"), 50, h - 330 - 64 - 59, 58, 13, 15, 8, 14, 30, 22, 24};
    return {QStringLiteral("banner.png"), 0, 210, 45, 10, 10, 10, 15, 20, 20, 20};
}

QList<platform::ImageToDraw> OrbitCampusViewController::picturesFor(const QSize &screen)
{
    // Chooses the size class by the same rule as the screen itself and uses the same strip key, so
    // the pictures listed here are the ones the home asks for. An entry with an empty drawing
    // function is a plain named image.
    const auto sizeClass = sizeClassOfScreen(screen);
    QList<platform::ImageToDraw> images{{sizeClass.banner, {}}, introStrip(sizeClass)};
    for (const auto &tile : kTiles)
        images.append({QString::fromUtf8(tile.image), {}});
    return images;
}

void OrbitCampusViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    configOrbitCampusViewControllerUI();
    // Has to follow the building of the grid: without tiles badgeAt finds nothing and the counts
    // would be dropped.
    initAttendanceOrGrageBadgeNum();
    auto &center = platform::NotificationCenter::defaultCenter();
    // The notification's object is the counter type as text, which is also what clearCounter
    // posts.
    center.addObserver(this, AppDelegate::kPushCounterNotification, [this](const platform::Notification &note) {
        setAttendanceOrGrageBadgeNum(note.object.toString());
    });
    // The profile often arrives after the screen was built (right after a
    // login): the school's name and the activity follow it.
    center.addObserver(this, UserModel::kUserInfoChangeNotification, [this](const platform::Notification &) {
        // Told before the profile is archived: read it once that is done.
        QTimer::singleShot(0, this, [this] {
            showSchoolName();
            requsetActivityData();
        });
    });
    // Passing this as the context ends the connection when the screen is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            requestActivityAfterFrame();
    });
}

void OrbitCampusViewController::configOrbitCampusViewControllerUI()
{
    setTitleMessage(QStringLiteral("云苑"));
    auto *key = platform::PhoneWindow::keyWindow();
    const QSize screen = key ? key->size() : platform::PhoneWindow::kDefaultSize;
    m_sizeClass = sizeClassOfScreen(screen);
    m_gridHeight = m_sizeClass.grid;

    m_bannerContainerView = new QWidget(this);
    m_bannerImageView = new QLabel(m_bannerContainerView);
    m_bannerImageView->setScaledContents(true);
    const auto banner = platform::imageNamed(m_sizeClass.banner);
    m_bannerImageView->setPixmap(QPixmap::fromImage(banner));

    m_schoolIntroView = new QWidget(m_bannerContainerView);
    m_schoolIntroView->setCursor(Qt::PointingHandCursor);
    // A plain widget has no click signal, so eventFilter catches the mouse release on it.
    m_schoolIntroView->installEventFilter(this);
    m_schoolIntroBgimageView = new QLabel(m_schoolIntroView);
    m_schoolIntroBgimageView->setScaledContents(true);
    const auto strip = introStrip(m_sizeClass);
    // Asks with the key that picturesFor lists, so a strip already drawn can be used again. A null
    // result leaves the label without a picture.
    const auto blurred = platform::drawnImage(strip.key, strip.draw);
    if (!blurred.isNull())
        m_schoolIntroBgimageView->setPixmap(QPixmap::fromImage(blurred));
    m_schoolIntroLabel = new QLabel(m_schoolIntroView);
    // The school's name comes from the profile; as plain text, any markup in it is shown as
    // written.
    m_schoolIntroLabel->setTextFormat(Qt::PlainText);
    setColor(m_schoolIntroLabel, QPalette::WindowText, Qt::white);
    QFont introFont = m_schoolIntroLabel->font();
    introFont.setPixelSize(15);
    m_schoolIntroLabel->setFont(introFont);
    showSchoolName();

    m_functionContainerView = new QWidget(this);
    m_functionContainerView->setAutoFillBackground(true);
    setColor(m_functionContainerView, QPalette::Window, Qt::white);
    m_funScroolView = new QScrollArea(m_functionContainerView);
    m_funScroolView->setFrameShape(QFrame::NoFrame);
    m_funScroolView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_funScroolView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A press between the tiles travels up from the page to the viewport, where this filter sees
    // it.
    m_funScroolView->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    m_funScroolView->setWidget(content);
    // The pages show the grid's white through them.
    m_funScroolView->viewport()->setAutoFillBackground(false);
    // setWidget switches the content's background filling on, so it can be switched off only after
    // that call.
    content->setAutoFillBackground(false);

    // A window without a width is laid out as one of 375. Pages and tiles are placed here once;
    // layoutScreen moves the area around them but not the tiles.
    const qreal W = screen.width() > 0 ? screen.width() : 375;
    const qreal C = W * 0.25;
    // Half of what the margins leave of the grid's height, since a page has two rows.
    const qreal R = (m_gridHeight - m_sizeClass.topMargin - m_sizeClass.bottomMargin) * 0.5;
    const qreal S = m_sizeClass.icon;
    const bool director = isDirector();
    QWidget *page = nullptr;
    for (int i = 0; i < kTileCount; ++i) {
        // Tile 6 is on page 0 in column 2 of row 1; tile 9 has k = 1 and p = 1, so it is on page 1
        // in column 1 of row 0.
        const int k = i % kTilesPerPage, p = i / kTilesPerPage, column = k % 4, row = k / 4;
        if (k == 0) {
            page = new QWidget(content);
            page->setGeometry(int(p * W), 0, int(W), int(m_gridHeight));
            // The content grows with each page, to 750 for two pages of 375, which gives the
            // scroll bar its range.
            content->resize(int((p + 1) * W), int(m_gridHeight));
        }
        auto *tile = new TileButton(page);
        tile->setObjectName(QString::number(kTileTagBase + i));
        tile->setProperty("tag", kTileTagBase + i);
        tile->setFlat(true);
        tile->setGeometry(QRectF(C * column, m_sizeClass.topMargin + R * row, C, R).toRect());
        const int tag = kTileTagBase + i;
        connect(tile, &QPushButton::clicked, this, [this, tag] { funBtnClickedAction(tag); });
        // The filter sees the mouse before the button does, which lets followSwipe take over a
        // touch that began on a tile.
        tile->installEventFilter(this);

        const qreal offset = row == 0 ? m_sizeClass.offsetRow1 : m_sizeClass.offsetRow2;
        const QRectF iconRect(C / 2 - S / 2, offset, S, S);
        auto *icon = new QLabel(tile);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setGeometry(iconRect.toRect());
        icon->setScaledContents(true);
        icon->setPixmap(QPixmap::fromImage(platform::imageNamed(QString::fromUtf8(kTiles[i].image))));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);

        auto *title = new QLabel(tile);
        title->setObjectName(QStringLiteral("title"));
        title->setGeometry(QRectF(0, iconRect.bottom() + m_sizeClass.labelGap, C, 20).toRect());
        title->setAlignment(Qt::AlignCenter);
        QFont font = title->font();
        font.setPixelSize(m_sizeClass.titleFont);
        title->setFont(font);
        setColor(title, QPalette::WindowText, QColor(74, 74, 74));
        // The director's title is used just where the table has one, as on tile 4; the other tiles
        // read the same for everyone.
        const char *text = director && kTiles[i].directorTitle ? kTiles[i].directorTitle : kTiles[i].title;
        title->setText(QString::fromUtf8(text));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);

        // The badge is centred d in from the icon's right edge and d below its top. With an icon
        // of 52, d is about 7.6, so the 16 wide badge starts about 15.6 left of that edge.
        const qreal d = S / 2 * kBadgeOffsetFactor;
        auto *badge = new TileBadge(tile);
        // badgeAt finds the label by this name.
        badge->setObjectName(QString::number(kBadgeTag));
        badge->setAlignment(Qt::AlignCenter);
        QFont badgeFont = badge->font();
        badgeFont.setPixelSize(11);
        badge->setFont(badgeFont);
        setColor(badge, QPalette::WindowText, Qt::white);
        badge->setGeometry(QRectF(iconRect.right() - d - 8, iconRect.top() + d - 8, 16, 16).toRect());
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->hide();
        // Tiles are appended in table order, so tileAt(i) is the tile of kTiles[i].
        m_tiles.append(tile);
    }
    if (kTileCount > kTilesPerPage) {
        auto *dots = new PageDots(this);
        // Rounds up: 10 tiles at 8 to a page give 17 / 8 = 2 pages.
        dots->setPages((kTileCount + kTilesPerPage - 1) / kTilesPerPage);
        m_pageControl = dots;
    }
    // Built after the screen may already be on view: its parts show
    // themselves, placed first (a part shown without a size would be sized
    // to its hint, which measures text in fonts nothing on the screen uses).
    layoutScreen();
    for (auto *part : {m_bannerContainerView, m_functionContainerView, m_pageControl})
        if (part)
            part->show();
    requestActivityAfterFrame();
}

void OrbitCampusViewController::requestActivityAfterFrame()
{
    // The home paints first: the first request starts the request layer
    // (network manager, reachability and its system plugins, cookie jar),
    // which costs more than the frame. The launch both builds the screen and
    // activates the app: one request serves the two.
    if (m_activityAfterFrame)
        return;
    m_activityAfterFrame = true;
    // The frame callback can outlive the screen, so it holds a guarded pointer and does nothing
    // once the screen is gone.
    QPointer<OrbitCampusViewController> self(this);
    platform::afterFirstFrame(window(), [self] {
        if (!self)
            return;
        // Cleared before the request goes out, so the next activation can ask again.
        self->m_activityAfterFrame = false;
        self->requsetActivityData();
    });
}

void OrbitCampusViewController::showSchoolName()
{
    // Reads the stored profile afresh on each call and takes the first school in its list. Without
    // a profile, a school or a name, the general title stands in.
    const auto user = UserModel::restoreMyself();
    QString schoolName;
    if (user && !user->stuSchoolAdrIdList.isEmpty())
        schoolName = user->stuSchoolAdrIdList.first().schoolName;
    m_schoolIntroLabel->setText((schoolName.isEmpty() ? QStringLiteral("我的校园") : schoolName)
                                + QStringLiteral("  ›"));
}

void OrbitCampusViewController::layoutScreen()
{
    // Resizes and guide changes can come before the parts are built; there is nothing to place
    // then.
    if (!m_functionContainerView)
        return;
    const int W = width(), H = height();
    const int bottom = H - bottomLayoutGuide();
    // The grid sits on the bottom guide and the banner gets the rest. With a height of 667, guides
    // of 64 and 49 and a grid of 254, the grid starts at 364 and the banner is 300 high.
    const int gridTop = bottom - int(std::lround(m_gridHeight));
    const int top = topLayoutGuide();
    // In a window too short for the grid the banner shrinks to nothing instead of getting a
    // negative height.
    m_bannerContainerView->setGeometry(0, top, W, qMax(0, gridTop - top));
    m_bannerImageView->setGeometry(m_bannerContainerView->rect());
    const int strip = int(m_sizeClass.strip > 0 ? m_sizeClass.strip : 45);
    m_schoolIntroView->setGeometry(0, m_bannerContainerView->height() - strip, W, strip);
    m_schoolIntroBgimageView->setGeometry(m_schoolIntroView->rect());
    m_schoolIntroLabel->setGeometry(15, 0, W - 30, strip);
    m_functionContainerView->setGeometry(0, gridTop, W, int(std::lround(m_gridHeight)));
    m_funScroolView->setGeometry(m_functionContainerView->rect());
    if (m_pageControl)
        m_pageControl->setGeometry(0, int(H - 49 - m_sizeClass.dotsOffset), W, 10);
    // Stacking goes from the grid to the dots to the activity picture, which has to stay on top to
    // be tapped.
    if (m_pageControl)
        m_pageControl->raise();
    if (m_lotteryDrawView)
        m_lotteryDrawView->raise();
}

void OrbitCampusViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutScreen();
}

void OrbitCampusViewController::viewLayoutGuidesChanged()
{
    layoutScreen();
}

bool OrbitCampusViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_schoolIntroView && event->type() == QEvent::MouseButtonRelease) {
        tapSchoolIntroViewAction();
        return true;
    }
    // The introduction gets its filter before the scroll area is made, so events can arrive here
    // while m_funScroolView is still null.
    if (m_funScroolView && (watched == m_funScroolView->viewport() || m_tiles.contains(watched))
        && followSwipe(static_cast<QWidget *>(watched), event))
        return true;
    return CommonViewController::eventFilter(watched, event);
}

// A swipe over the grid turns the page wherever it starts, on a tile (most of
// the page) or between them; once the finger has moved past the threshold the
// touch is a swipe and no longer the tile's tap.
bool OrbitCampusViewController::followSwipe(QWidget *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Screen coordinates give one scale for press, move and release, whichever widget reports
    // them.
    const int x = qRound(mouse->globalPosition().x());
    if (type == QEvent::MouseButtonPress) {
        m_pressX = x;
        m_swiping = false;
        // The press goes on to the tile, since it may still turn out to be a tap.
        return false;
    }
    const int dx = x - m_pressX;
    // From a press at 300, a move to 291 is still a tap and one to 289 is a swipe. The release is
    // tested too, so a quick flick that sent no move in between also counts.
    if (!m_swiping && (type == QEvent::MouseButtonRelease || (mouse->buttons() & Qt::LeftButton))
        && qAbs(dx) > kSwipeThreshold) {
        m_swiping = true;
        if (auto *tile = qobject_cast<QAbstractButton *>(watched))
            tile->setDown(false);
    }
    if (!m_swiping)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        m_swiping = false;
        // A finger moving left gives a negative dx and brings the next page; scrollToPage stops at
        // either end.
        scrollToPage(m_currentPage + (dx < 0 ? 1 : -1));
    }
    return true; // the tile neither follows the finger nor takes the tap
}

void OrbitCampusViewController::scrollToPage(int page)
{
    page = qBound(0, page, pageCount() - 1);
    m_funScroolView->horizontalScrollBar()->setValue(page * m_funScroolView->viewport()->width());
    // As when a swipe comes to rest: the dots follow the offset.
    const int w = qMax(1, m_funScroolView->viewport()->width());
    // The page is read back from the scroll bar, which limits the value to its own range, so the
    // dots show where the grid really stands. An offset of 375 on a viewport 375 wide is page 1.
    m_currentPage = m_funScroolView->horizontalScrollBar()->value() / w;
    if (auto *dots = static_cast<PageDots *>(m_pageControl))
        dots->setCurrent(m_currentPage);
}

int OrbitCampusViewController::pageCount() const
{
    return (kTileCount + kTilesPerPage - 1) / kTilesPerPage;
}

QWidget *OrbitCampusViewController::tileAt(int index) const
{
    // An index outside the grid gives null, which badgeAt, tileTitle and setbadgeNum all allow
    // for.
    return index >= 0 && index < m_tiles.size() ? m_tiles.at(index) : nullptr;
}

QLabel *OrbitCampusViewController::badgeAt(int index) const
{
    auto *tile = tileAt(index);
    return tile ? tile->findChild<QLabel *>(QString::number(kBadgeTag)) : nullptr;
}

QString OrbitCampusViewController::tileTitle(int index) const
{
    auto *tile = tileAt(index);
    auto *label = tile ? tile->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
    return label ? label->text() : QString();
}

void OrbitCampusViewController::viewDidAppear(bool animated)
{
    CommonViewController::viewDidAppear(animated);
    // A false flag skips the animation for one appearance. The callback in
    // enterDetailPageBtnClicked clears it, and the line after this sets it again for the next
    // time.
    if (m_shouldLotteryDrawBtnAnimation)
        startlotteryDrawViewAnimation();
    m_shouldLotteryDrawBtnAnimation = true;
}

void OrbitCampusViewController::viewDidDisappear(bool animated)
{
    CommonViewController::viewDidDisappear(animated);
    stopLotteryDrawAnimation();
}

void OrbitCampusViewController::push(const QString &className, const QString &title)
{
    auto *screen = ScreenRegistry::make(className, {}, title);
    screen->setHidesBottomBarWhenPushed(true);
    if (auto *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void OrbitCampusViewController::clearCounter(const QString &type)
{
    // The count is read before the reset below, because the icon's number is lowered by exactly
    // this amount. Without an application delegate the counter is still reset and announced.
    const auto n = ShellHooks::getInformNumWith(type);
    if (auto *delegate = AppDelegate::shared()) {
        auto *kit = delegate->pushKit();
        kit->setBadge(int(-n));
        kit->setApplicationIconBadgeNumber(int(kit->applicationIconBadgeNumber() - n));
    }
    ShellHooks::resetInformNumWith(type);
    // Posted after the reset: the observer in viewDidLoad reads the count again, and the tile's
    // badge then shows the new state.
    platform::NotificationCenter::defaultCenter().post(AppDelegate::kPushCounterNotification, type);
}

void OrbitCampusViewController::funBtnClickedAction(int tag)
{
    // The cases are positions in kTiles. A tag outside the grid falls through to the default and
    // opens nothing.
    switch (tag - kTileTagBase) {
    case 0:
        clearCounter(QStringLiteral("14"));
        push(QStringLiteral("BabyAttendanceViewController"), QStringLiteral("宝宝考勤"));
        break;
    case 1:
        push(QStringLiteral("LQChildrenFoodViewController"), QStringLiteral("宝宝食谱"));
        break;
    case 2:
        push(QStringLiteral("LQScheduleViewController"), QStringLiteral("周计划表"));
        break;
    case 3:
        clearCounter(QStringLiteral("11"));
        // The director's list comes as the side-panel container to push.
        push(isDirector() ? QStringLiteral("LQSchoolMasterOrderViewController")
                          : QStringLiteral("ClassNoticeViewController"),
             QStringLiteral("校务通知"));
        break;
    case 4:
        // One tile with two destinations: a director gets the teachers' list and its counter 15 is
        // cleared, anyone else gets their own attendance and no counter is touched.
        if (isDirector()) {
            clearCounter(QStringLiteral("15"));
            push(QStringLiteral("TeacherAttendanceViewController"), QStringLiteral("教师考勤"));
        } else {
            push(QStringLiteral("LQMeAttendanceViewController"), QStringLiteral("我的考勤"));
        }
        break;
    case 5:
        // Opening the class-notice list reads its notices: its counter goes too.
        clearCounter(QStringLiteral("7"));
        push(QStringLiteral("GradeNotice"), QStringLiteral("班级通知"));
        break;
    case 6:
        push(QStringLiteral("LQGradeTaskViewController"), QStringLiteral("班级作业"));
        break;
    case 7:
        clearCounter(QStringLiteral("1"));
        push(QStringLiteral("LQInformViewController"), QStringLiteral("系统通知"));
        break;
    case 8:
        push(QStringLiteral("LQPlayingViewController"), QStringLiteral("课堂视频"));
        break;
    case 9:
        push(QStringLiteral("LQSchoolNoticeViewController"), QStringLiteral("园方动态"));
        break;
    default:
        break;
    }
}

void OrbitCampusViewController::tapSchoolIntroViewAction()
{
    push(QStringLiteral("LQMySchoolViewController"), QStringLiteral("我的校园"));
}

// The second argument is the tile's position in kTiles, not the counter type: type 14 belongs to
// tile 0, and type 11 to tile 3.
void OrbitCampusViewController::setBabyAttendanceBadgeNum(qint64 n) { setbadgeNum(n, 0); }
void OrbitCampusViewController::setMasterOrderBadgeNum(qint64 n) { setbadgeNum(n, 3); }
void OrbitCampusViewController::setTeacherAttendanceBadgeNum(qint64 n) { setbadgeNum(n, 4); }
void OrbitCampusViewController::setGradeNoticeBadgeNum(qint64 n) { setbadgeNum(n, 5); }
void OrbitCampusViewController::setSystemNoticeBadgeNum(qint64 n) { setbadgeNum(n, 7); }

void OrbitCampusViewController::setbadgeNum(qint64 n, int index)
{
    auto *badge = badgeAt(index);
    if (!badge)
        return;
    if (n < 1) {
        badge->hide();
        return;
    }
    // The width follows the text's length: 5 gives a circle as wide as it is high, 12 gives 22,
    // and 100 becomes 99+ with 26.
    const auto text = n > 99 ? QStringLiteral("99+") : QString::number(n);
    int width = 0;
    switch (text.size()) {
    case 3: width = 26; break;
    case 2: width = 22; break;
    case 1: width = badge->height(); break;
    default: badge->hide(); return;
    }
    // The pill grows evenly to both sides. A 16 wide badge at x = 57 has its centre at 64, so at
    // 26 wide it starts at 52. Keeping the centre stops it from wandering as counts change.
    const auto centre = badge->geometry().center();
    QRect frame(0, 0, width, badge->height());
    frame.moveCenter(centre);
    badge->setGeometry(frame);
    badge->setText(text);
    badge->show();
}

void OrbitCampusViewController::initAttendanceOrGrageBadgeNum()
{
    setSystemNoticeBadgeNum(ShellHooks::getInformNumWith(QStringLiteral("1")));
    setBabyAttendanceBadgeNum(ShellHooks::getInformNumWith(QStringLiteral("14")));
    setTeacherAttendanceBadgeNum(ShellHooks::getInformNumWith(QStringLiteral("15")));
    setGradeNoticeBadgeNum(ShellHooks::getInformNumWith(QStringLiteral("7")));
    setMasterOrderBadgeNum(ShellHooks::getInformNumWith(QStringLiteral("11")));
}

void OrbitCampusViewController::setAttendanceOrGrageBadgeNum(const QString &type)
{
    m_noticeType = type;
    const auto n = ShellHooks::getInformNumWith(type);
    switch (type.toInt()) {
    // Four types share the system notice tile, which takes the count of the type just announced.
    // Text that is not a number converts to 0 and changes no badge.
    case 1: case 3: case 8: case 9: setSystemNoticeBadgeNum(n); break;
    case 7: setGradeNoticeBadgeNum(n); break;
    case 11: setMasterOrderBadgeNum(n); break;
    case 14: setBabyAttendanceBadgeNum(n); break;
    case 15: setTeacherAttendanceBadgeNum(n); break;
    default: break;
    }
}

void OrbitCampusViewController::requsetActivityData()
{
    QVariantMap form{{QStringLiteral("logoType"), kActivityLogoType}};
    const auto user = UserModel::restoreMyself();
    // The user name is sent just when the profile has one; the request goes out without it
    // otherwise.
    if (user && !user->stuSchoolAdrIdList.isEmpty() && !user->stuSchoolAdrIdList.first().userName.isEmpty())
        form.insert(QStringLiteral("userName"), user->stuSchoolAdrIdList.first().userName);
    QPointer<OrbitCampusViewController> self(this);
    // Each request takes the next number and its callback keeps it. If request 2 starts before the
    // reply to request 1 arrives, that reply carries 1 against a current 2 and is dropped.
    const int generation = ++m_activityGeneration;
    LQHttpDownload::download(StartAdvertInforModel::kAction, form,
                             [self, generation](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
        // An older reply than the last request answers nothing.
        if (!self || error || generation != self->m_activityGeneration)
            return;
        // A reply with another status leaves the present activity and its picture as they are.
        if (LQHttpDownload::statusOf(json) != 1)
            return;
        const auto record = platform::RecordMapper::fromJson<StartAdvertInforModel>(json.object());
        // Kept for the tap: enterDetailPageBtnClicked takes the page's address from here.
        self->m_currentActivityInfo = record;
        self->reloadActivity(record);
    });
}

void OrbitCampusViewController::reloadActivity(const StartAdvertInforModel &activity)
{
    if (!activity.isCurrent()) {
        if (m_lotteryDrawView && m_lotteryDrawView->parentWidget()) {
            // The animation is stopped while the view still exists; after that the pointer is
            // cleared, so a later activity gets a new view.
            stopLotteryDrawAnimation();
            m_lotteryDrawView->deleteLater();
            m_lotteryDrawView = nullptr;
        }
        return;
    }
    // The view is made once and used again for later activities, which also keeps the tap from
    // being connected twice.
    if (!m_lotteryDrawView) {
        m_lotteryDrawView = new platform::ImageView(this);
        m_lotteryDrawView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
        m_lotteryDrawView->setUserInteractionEnabled(true);
        m_lotteryDrawView->setGeometry(5, 95, 50, 50);
        connect(m_lotteryDrawView, &platform::ImageView::tapped, this, [this] { enterDetailPageBtnClicked(); });
    }
    m_lotteryDrawView->show();
    m_lotteryDrawView->raise();
    startlotteryDrawViewAnimation();
    const auto &picture = activity.picture;
    const bool absolute = picture.startsWith(QLatin1String("http://")) || picture.startsWith(QLatin1String("https://"));
    // A picture without a scheme is taken as a path on the main server: a/b.png becomes the base,
    // a slash and a/b.png.
    const QUrl url(absolute ? picture : ServiceConfig::mainBase() + QLatin1Char('/') + picture);
    m_lotteryDrawView->setImageWithURL(url, platform::imageNamed(kLotteryPlaceholder));
}

bool OrbitCampusViewController::isLotteryDrawAnimating() const
{
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

void OrbitCampusViewController::startlotteryDrawViewAnimation()
{
    if (!m_lotteryDrawView)
        return;
    // Ends a pulse that is still running, so that two never resize the view at once, and puts the
    // view back to its resting frame.
    stopLotteryDrawAnimation();
    // Grows from its bottom-left corner to 1.3 and back, three times.
    auto *pulse = new QVariantAnimation(this);
    pulse->setStartValue(1.0);
    pulse->setKeyValueAt(0.5, 1.3);
    pulse->setEndValue(1.0);
    pulse->setDuration(900);
    pulse->setLoopCount(3);
    const QPoint bottomLeft(5, 95 + 50);
    connect(pulse, &QVariantAnimation::valueChanged, this, [this, bottomLeft](const QVariant &value) {
        if (!m_lotteryDrawView)
            return;
        // At 1.3 the side is 65 and the top is 145 - 65 = 80, so the lower left corner stays at
        // (5, 145).
        const int side = int(std::lround(50 * value.toDouble()));
        m_lotteryDrawView->setGeometry(bottomLeft.x(), bottomLeft.y() - side, side, side);
    });
    m_pulse = pulse;
    // The animation deletes itself when its loops are over or when it is stopped.
    pulse->start(QAbstractAnimation::DeleteWhenStopped);
}

void OrbitCampusViewController::stopLotteryDrawAnimation()
{
    if (m_pulse)
        m_pulse->stop();
    // A pulse can be stopped at any size, so the resting frame is set again.
    if (m_lotteryDrawView)
        m_lotteryDrawView->setGeometry(5, 95, 50, 50);
}

void OrbitCampusViewController::enterDetailPageBtnClicked()
{
    // The tap is counted before the check below, so it is recorded even if there is no activity to
    // open.
    platform::Analytics::event(kActivityEvent);
    stopLotteryDrawAnimation();
    if (!m_currentActivityInfo)
        return;
    // The callback may run after this screen is gone, hence the guarded pointer.
    QPointer<OrbitCampusViewController> self(this);
    ShellPresenter::presentWebPage(kActivityTitle, QUrl(m_currentActivityInfo->url), [self] {
        if (self)
            self->m_shouldLotteryDrawBtnAnimation = false;
    });
}
