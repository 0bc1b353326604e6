/*
 * Runs the signed-in user's own page: a header with photo, nick and sex icon, a menu table, and a
 * logout button as footer. viewDidLoad builds the parts at screen width and fitHeaderToWidth
 * adapts them to the real width. Each appearance shows the stored user first and again after a
 * successful refresh. Menu taps and bar buttons go through pushScreen, scrolling fades the
 * navigation bar, and a tap on the photo starts the pick and upload.
 */
#include "account/ProfileViewController.h"

#include "account/LQJoinViewController.h"
#include "account/LQMeDataViewController.h"
#include "account/LQRecommendViewController.h"
#include "account/LQSettingViewController.h"
#include "account/LQUsViewController.h"
#include "ui/ShellHooks.h"
#include "ui/ScreenRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "account/HeadPhotoPicker.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/UIScreenBounds.h"
#include "ui/ScreenShowing.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kCellIdentifier = QStringLiteral("profileCell");
// Kept free below the table in resizeEvent, so that its last rows do not end up under the tab bar.
constexpr int kTabBarHeight = 49;



} // namespace

// Picks a set of measures by height band. 480, 568 and 736 each have their own; every other
// height, such as 667 or 812, takes the last set. The extra 0.1 keeps a height equal to the limit
// inside its band despite floating-point error.
ProfileViewController::HeaderGeometry ProfileViewController::headerGeometry(qreal screenHeight)
{
    if (screenHeight <= 480.1)
        return {200, 75, 73, 10};
    if (screenHeight <= 568.1)
        return {230, 80, 85, 10};
    if (screenHeight > 667.1 && screenHeight <= 736.1)
        return {300, 110, 100, 20};
    return {240, 80, 90, 10};
}

// Fades linearly over the first 80 of scrolling: offset 0 gives 1, 20 gives 0.75, 40 gives 0.5,
// and 80 or more gives 0. Pulling down makes the offset negative, which is clamped and leaves the
// bar opaque.
qreal ProfileViewController::navigationBarAlpha(qreal contentOffsetY)
{
    return 1 - std::min(std::max(contentOffsetY, 0.0) / 80, 1.0);
}

// Titles and icons are parallel lists matched by row, and didSelectRowAtIndexPath switches on the
// same row numbers. Reordering an entry means changing all three, and also the fixed row in
// changeBindingStatus.
ProfileViewController::ProfileViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Grouped, this))
    , m_itemTitleArray{QStringLiteral("个人资料"), QStringLiteral("绑定卡号"), QStringLiteral("推荐一下"),
                       QStringLiteral("意见反馈"), QStringLiteral("关于我们"), QStringLiteral("修改密码")}
    , m_itemIconArray{QStringLiteral("个人资料_icon"), QStringLiteral("绑定卡_icon"), QStringLiteral("推荐一下_icon"),
                      QStringLiteral("意见反馈_icon"), QStringLiteral("关于我们_icon"), QStringLiteral("修改密码_icon")}
{
    m_tableView->setRowHeight(44);
    // Has to be registered before the first reload, as cellForRowAtIndexPath dequeues by this
    // identifier.
    m_tableView->registerCellFactory(kCellIdentifier, [] { return new platform::TableViewCell; });
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
    ScreenShowing::hideNavigationBar(this);
}

void ProfileViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // Black behind the header, so pulling the list down shows black.
    m_backdrop = new QWidget(m_tableView);
    m_backdrop->setStyleSheet(QStringLiteral("background: black;"));
    m_backdrop->lower();
    // The header goes first because the footer takes its width from it.
    buildHeader();
    buildFooter();

    auto *bar = thc_navigationBar();
    // A one-pixel transparent background and an empty shadow let the header picture show through
    // the bar. The fill is needed because a new QImage starts with undefined pixels.
    QImage clear(1, 1, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    bar->setBackgroundImage(clear);
    bar->setShadowImage(QImage());
    setThc_navTitle(QStringLiteral("我"));
    // The bar items keep their handlers, so these hold a guarded pointer rather than a bare this.
    QPointer<ProfileViewController> self(this);
    thc_navigationItem()->setRightBarButtonItem(
        new platform::BarButtonItem(platform::imageNamed(QStringLiteral("set_icon")), [self] {
            if (self)
                self->pushScreen(new LQSettingViewController);
        }));
    // Joining a class by its QR code starts here: nothing else opens the scanner.
    auto *scan = new platform::BarButtonItem(QStringLiteral("扫一扫"), [self] {
        if (!self)
            return;
        auto *scanner = new LQJoinViewController;
        scanner->setLastTopViewController(self);
        self->pushScreen(scanner);
    });
    scan->setTitleColor(Qt::white);
    scan->setFontSize(16);
    thc_navigationItem()->setLeftBarButtonItem(scan);
    pushThc_navigationItem();
    // scrollViewDidScroll looks for this effect on the bar to set its opacity; the bar owns it
    // from here on.
    bar->setGraphicsEffect(new QGraphicsOpacityEffect(bar));
    // The table covers the view from its very top, so the bar must be stacked above it.
    bar->raise();
    m_tableView->reloadData();
}

// Shows the stored user at once, then asks for fresh data. The success handler ignores its
// argument and reads the stored user again through reloadData; on failure what is shown stays.
void ProfileViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    reloadData();
    QPointer<ProfileViewController> self(this);
    UserModel::getCurrentUserInfo(
        [self](const UserModel &) {
            if (self)
                self->reloadData();
        },
        [](const platform::Error &) {});
}

void ProfileViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(0, 0, width(), std::max(0, height() - kTabBarHeight));
    // Null until viewDidLoad has run, which a resize can precede.
    if (m_backdrop)
        m_backdrop->setGeometry(0, -height(), width(), height());
    fitHeaderToWidth();
}

// Brings header and footer from the width they were built with to the view's actual width. Returns
// early before the header exists, for an empty width, and when this width was already fitted.
void ProfileViewController::fitHeaderToWidth()
{
    // The tab can load before its window has its size: follow the width.
    if (!m_headerView || width() <= 0 || m_fittedWidth == width())
        return;
    const int w = width();
    m_fittedWidth = w;
    m_headerView->resize(w, m_headerView->height());
    // Found by the object name given in buildHeader; the two strings must stay equal.
    if (auto *background = m_headerView->findChild<QWidget *>(QStringLiteral("background")))
        background->resize(w, background->height());
    m_photoImageView->move((w - m_photoImageView->width()) / 2, m_photoImageView->y());
    // Stretched over the full width first, so that its centre is the middle of the new width;
    // setNick then shrinks it around that centre.
    m_nickLabel->setGeometry(0, m_nickLabel->y(), w, m_nickLabel->height());
    setNick(m_nickLabel->text());
    m_fooerView->resize(w, m_fooerView->height());
    m_logoutButton->resize(w, m_logoutButton->height());
    // Handed over again because their sizes have changed since the table got them.
    m_tableView->setTableHeaderView(m_headerView);
    m_tableView->setTableFooterView(m_fooerView);
}

// Lays the header out from the screen's bounds, since the view may not have its own size yet. The
// nick label starts at full width to give setNick a centre, and the sex icon must exist before
// setNick, which moves it.
void ProfileViewController::buildHeader()
{
    const HeaderGeometry geometry = headerGeometry(UIScreenBounds::height());
    const int w = UIScreenBounds::width();
    m_headerView = new QWidget;
    m_headerView->resize(w, geometry.height);
    auto *background = new platform::ImageView(platform::imageNamed(QStringLiteral("hand_bg")), m_headerView);
    background->setObjectName(QStringLiteral("background"));
    background->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    background->setGeometry(0, 0, w, geometry.height);

    m_photoImageView = new platform::ImageView(m_headerView);
    m_photoImageView->setGeometry((w - geometry.photoDiameter) / 2, geometry.photoTop, geometry.photoDiameter,
                                  geometry.photoDiameter);
    m_photoImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Half the diameter as radius turns the square view into a circle.
    m_photoImageView->setCornerRadius(geometry.photoDiameter / 2.0);
    m_photoImageView->setBackgroundColor(Qt::white);
    m_photoImageView->setBorder(2, Qt::white);
    m_photoImageView->setImage(platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_photoImageView->setUserInteractionEnabled(true);
    connect(m_photoImageView, &platform::ImageView::tapped, this, [this] { changePhoto(); });

    m_nickLabel = new QLabel(m_headerView);
    // Plain text keeps a nick that contains markup from being rendered as rich text.
    m_nickLabel->setTextFormat(Qt::PlainText);
    m_nickLabel->setAlignment(Qt::AlignCenter);
    m_nickLabel->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent;"));
    m_nickLabel->setGeometry(0, geometry.photoTop + geometry.photoDiameter + geometry.nameGap, w, 20);

    m_sexImageName = QStringLiteral("girl_icon");
    m_sexImageView = new platform::ImageView(platform::imageNamed(m_sexImageName), m_headerView);
    m_sexImageView->resize(16, 16);
    setNick({});
    m_tableView->setTableHeaderView(m_headerView);
}

void ProfileViewController::buildFooter()
{
    const int w = m_headerView ? m_headerView->width() : 375;
    // The button is 5 lower than the footer: 35 of 40 on screens up to 568, 46 of 51 on taller
    // ones.
    const int height = UIScreenBounds::height() <= 568.1 ? 40 : 51;
    m_fooerView = new QWidget;
    m_fooerView->resize(w, height);
    m_logoutButton = new QPushButton(kLogoutTitle, m_fooerView);
    m_logoutButton->setGeometry(0, 0, w, height - 5);
    m_logoutButton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: black; font-size: 17px; "
                                                 "border: none; }"));
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { logout(); });
    m_tableView->setTableFooterView(m_fooerView);
}

void ProfileViewController::setNick(const QString &nick)
{
    // The label keeps its centre, fits its text, and the sex icon follows it.
    const QPoint centre = m_nickLabel->geometry().center();
    m_nickLabel->setText(nick);
    // At least 1, so an empty nick still leaves a valid rectangle to place the icon by.
    const int textWidth = std::max(1, m_nickLabel->fontMetrics().horizontalAdvance(nick));
    m_nickLabel->setGeometry(centre.x() - textWidth / 2, m_nickLabel->y(), textWidth, 20);
    // QRect::right() is the last pixel inside, hence the 1; the 2 is the gap. A label at x 157 and
    // 60 wide has right() 216, so the icon goes to 219.
    m_sexImageView->move(m_nickLabel->geometry().right() + 1 + 2, m_nickLabel->y() + 2);
}

// Refills the header from the stored user. With no stored user the nick is empty and the picture
// path too. Only the exact value "男" selects the boy icon; an empty or other value gets the girl
// icon.
void ProfileViewController::reloadData()
{
    const auto user = UserModel::restoreMyself();
    setNick(user ? user->nick : QString());
    m_sexImageName = user && user->sex == QLatin1String("男") ? QStringLiteral("boy_icon") : QStringLiteral("girl_icon");
    m_sexImageView->setImage(platform::imageNamed(m_sexImageName));
    m_photoImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(user ? user->picturePath : QString())),
                                      platform::imageNamed(QStringLiteral("teacherholderImage")));
}

// Called back by the card screen, which gets this object as its delegate in row 1. The state is
// stored even when the row has no cell at the moment; the null check covers that case.
void ProfileViewController::changeBindingStatus(bool bound, const QString &cardNo)
{
    m_isBindCard = bound;
    m_cardNumBer = cardNo;
    if (auto *cell = m_tableView->cellForRowAtIndexPath({0, 1}))
        cell->textLabel()->setText(bound ? QStringLiteral("解绑卡号") : QStringLiteral("绑定卡号"));
}

int ProfileViewController::numberOfRowsInSection(platform::TableView *, int)
{
    // The shorter list decides, so each row has both a title and an icon.
    return int(std::min(m_itemTitleArray.size(), m_itemIconArray.size()));
}

platform::TableViewCell *ProfileViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                      const platform::IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(kCellIdentifier, indexPath);
    cell->textLabel()->setText(m_itemTitleArray.value(indexPath.row));
    // Works on a copy of the label's font, so only the pixel size changes.
    QFont font = cell->textLabel()->font();
    font.setPixelSize(16);
    cell->textLabel()->setFont(font);
    cell->imageView()->setImage(platform::imageNamed(m_itemIconArray.value(indexPath.row)));
    cell->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    return cell;
}

void ProfileViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    switch (indexPath.row) {
    case 0: pushScreen(new LQMeDataViewController); break;
    case 1: {
        auto *binding = new LQBindingCardViewController;
        // Set before the push, so that changeBindingStatus hears of changes made on that screen.
        binding->setDelegate(this);
        pushScreen(binding);
        break;
    }
    case 2: pushScreen(new LQRecommendViewController); break;
    // Made by its registered name, which spares this class the screen's header; row 5 does the
    // same.
    case 3: pushScreen(ScreenRegistry::make(QStringLiteral("SuggestionViewController"), {}, QStringLiteral("意见反馈"))); break;
    case 4: pushScreen(new LQUsViewController); break;
    case 5: pushScreen(ScreenRegistry::make(QStringLiteral("LQCreatePswViewController"), {}, QStringLiteral("修改密码"))); break;
    default: break;
    }
}

// Takes over a freshly made, non-null screen. It goes to the navigation controller or, when there
// is none, is deleted here, so a caller must not use the pointer afterwards.
void ProfileViewController::pushScreen(platform::ViewController *screen)
{
    screen->setHidesBottomBarWhenPushed(true);
    if (auto *navigation = navigationController())
        navigation->pushViewController(screen, true);
    else
        delete screen;
}

void ProfileViewController::scrollViewDidScroll(platform::ScrollView *scrollView)
{
    if (!hasThc_navigationBar())
        return;
    // The cast gives null while the bar has no opacity effect, as before the end of viewDidLoad;
    // the scroll is then ignored.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(thc_navigationBar()->graphicsEffect()))
        effect->setOpacity(navigationBarAlpha(scrollView->contentOffset().y()));
}

// The picker answers later through a callback, by which time this page may be gone; the guarded
// pointer then drops the picture.
void ProfileViewController::changePhoto()
{
    QPointer<ProfileViewController> self(this);
    HeadPhotoPicker::askAndPresent(this, [self](const QImage &picture) {
        if (self)
            self->uploadPhoto(picture);
    });
}

void ProfileViewController::uploadPhoto(const QImage &picture)
{
    QPointer<ProfileViewController> self(this);
    // On success the new photo is loaded from its address with the picked picture as placeholder,
    // so the choice shows meanwhile; an empty path brings back the default image. On failure the
    // photo shown before stays.
    UserModel::setCurrentUserHeadImage(
        picture,
        [self, picture](const UserModel &user) {
            if (!self)
                return;
            if (user.picturePath.isEmpty())
                self->m_photoImageView->setImage(platform::imageNamed(QStringLiteral("teacherholderImage")));
            else
                self->m_photoImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(user.picturePath)), picture);
        },
        [](const platform::Error &) {});
}

void ProfileViewController::logout()
{
    // Only hands the request on; nothing on this page is reset here.
    ShellHooks::logoutService();
}
