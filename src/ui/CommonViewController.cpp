/*
 * Gives screens a styled navigation bar, a title that can swap to a loading state, back and next
 * items, toasts, alerts and ready-made form rows. Loading resets both bar items and then lets a
 * subclass fill them through configNavigationBarItem. Back taps meet in goBack and next taps in
 * goNext, both of which subclasses can override. The thc_ methods run a second, separate bar and
 * item that belong to the screen itself and are made on first use.
 */
#include "ui/CommonViewController.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/BarItemButton.h"
#include "ui/ScreenLook.h"
#include "util/UIImageUtil.h"

#include <QLabel>
#include <QLineEdit>

// The leading spaces leave room for the spinner, which setTitleMessage puts at the left edge of
// this label.
const QString CommonViewController::kLoadingText = QStringLiteral("     加载中...");
const QString CommonViewController::kBackTitle = QStringLiteral("返回");

namespace {

constexpr int kOwnBarHeight = 64;

QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    return ScreenLook::titleLabel(text, parent);
}

} // namespace

CommonViewController::CommonViewController(QWidget *parent)
    : platform::ViewController(parent)
{
}

CommonViewController::~CommonViewController() = default;

void CommonViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    ScreenLook::styleNavigationBar(navigationController(), false);
    // Both items are cleared before the hook runs, so a subclass sets its own in
    // configNavigationBarItem or after this method; anything set earlier is lost.
    setShowLeft(false);
    setShowRight(false);
    configNavigationBarItem();
    ScreenLook::styleNavigationBar(navigationController(), true);
}

void CommonViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    // The bar may belong to a navigation controller that adopted the screen
    // after it loaded.
    ScreenLook::styleNavigationBar(navigationController(), true);
    ScreenLook::returnToPortrait();
}

void CommonViewController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    // The screen's own bar is placed by hand, so it has to follow each change of width. Screens
    // that never asked for one have none to move.
    if (m_thcNavigationBar)
        m_thcNavigationBar->setGeometry(0, 0, width(), kOwnBarHeight);
}

// Builds a fresh title view holding both the title and the hidden loading label. The three
// pointers move on to the new widgets, so a call during loading brings back the plain title.
void CommonViewController::setTitleMessage(const QString &title)
{
    m_titleMessage = title;
    auto *titleLabel = whiteLabel(title, nullptr);
    auto *loadingLabel = whiteLabel(kLoadingText, nullptr);
    // As a child of the loading label, the spinner is hidden and shown together with it.
    auto *spinner = new platform::ActivityIndicatorView(platform::ActivityIndicatorView::Style::White, loadingLabel);
    spinner->move(0, (loadingLabel->height() - spinner->height()) / 2);
    loadingLabel->setVisible(false);

    auto *container = new QWidget; // not a label: the bar sizes plain labels by their own text
    container->setAttribute(Qt::WA_TranslucentBackground);
    // The container is as wide as the wider label, so switching states does not change its size.
    // With a title of 90 and a loading label of 130 it is 130 wide, the title sits at x = 20 and
    // the loading label at 0.
    container->resize(titleLabel->size().expandedTo(QSize(loadingLabel->width(), titleLabel->height())));
    loadingLabel->setParent(container);
    titleLabel->setParent(container);
    titleLabel->move((container->width() - titleLabel->width()) / 2, 0);
    loadingLabel->move((container->width() - loadingLabel->width()) / 2, 0);
    container->setFixedSize(container->size());

    m_titleLabel = titleLabel;
    m_loadingTitleLabel = loadingLabel;
    m_loadingActivityView = spinner;
    navigationItem()->setTitleView(container);
}

void CommonViewController::startLoading()
{
    // There is nothing to switch before setTitleMessage has run. The three widgets are set
    // together, so testing one stands for all.
    if (!m_titleLabel)
        return;
    m_loadingActivityView->startAnimating();
    m_loadingTitleLabel->setVisible(true);
    m_titleLabel->setVisible(false);
}

void CommonViewController::stopLoading()
{
    if (!m_titleLabel)
        return;
    m_loadingActivityView->stopAnimating();
    m_loadingTitleLabel->setVisible(false);
    m_titleLabel->setVisible(true);
}

bool CommonViewController::isLoading() const
{
    return m_loadingActivityView && m_loadingActivityView->isAnimating();
}

void CommonViewController::setShowLeft(bool show)
{
    m_showLeft = show;
    if (show) {
        // The item's action can outlive the screen; the weak pointer makes such a tap do nothing.
        QPointer<CommonViewController> self(this);
        navigationItem()->setLeftBarButtonItem(ScreenLook::backItem(kBackTitle, 16, [self] {
            if (self)
                self->goBack();
        }));
    } else {
        navigationItem()->setLeftBarButtonItem(nullptr);
    }
}

void CommonViewController::showLeftWithoutText()
{
    QPointer<CommonViewController> self(this);
    navigationItem()->setLeftBarButtonItem(ScreenLook::backItem({}, 16, [self] {
        if (self)
            self->goBack();
    }));
    m_showLeft = true;
}

void CommonViewController::setShowRight(bool show)
{
    m_showRight = show;
    if (!show) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    BarItemButton::Look look;
    look.background = platform::imageNamed(QStringLiteral("下一步键.png"));
    look.pressedAlpha = 1.0;
    auto *button = new BarItemButton(look);
    QPointer<CommonViewController> self(this);
    // With the button as context the connection ends with it, while the weak pointer covers a
    // screen that goes first.
    connect(button, &QAbstractButton::clicked, button, [self] {
        if (self)
            self->goNext();
    });
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(button));
}

void CommonViewController::goBack()
{
    stopLoading();
    // The flag decides how the screen leaves: dismissed when set, popped when not. With neither
    // the flag nor a navigation controller, the screen stays and only the loading state ends.
    if (m_isDismiss) {
        dismissViewController(true, [] {});
        return;
    }
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

platform::ProgressHUD *CommonViewController::showMessageWithHUD(const QString &message)
{
    return ScreenLook::showToast(view(), message);
}

void CommonViewController::showNetworkStatusError()
{
    showNetworkStatusError(QStringLiteral("亲 你网络不好哦"));
}

void CommonViewController::showNetworkStatusError(const QString &message)
{
    auto *alert = new platform::AlertView(QStringLiteral("网络状态"), message, nullptr, QStringLiteral("OK"));
    alert->show();
}

// Builds a row without a parent, so the caller has to put it into a layout or widget; icon, field
// and underline are its children. The images' sizes decide the layout, from left to right.
QWidget *CommonViewController::getOneView(const QString &imageName, const QString &placeholder, bool line)
{
    const QImage rowImage = platform::imageNamed(QStringLiteral("信息条.png"));
    auto *row = new QLabel;
    row->setPixmap(QPixmap::fromImage(rowImage));
    row->setScaledContents(true);
    // Image sizes are in device pixels and are divided by the ratio: 600 x 88 at ratio 2 gives 300
    // x 44, the same size used when the image is missing.
    const QSize rowSize = rowImage.isNull() ? QSize(300, 44) : (QSizeF(rowImage.size()) / rowImage.devicePixelRatio()).toSize();
    row->resize(rowSize);

    const QImage iconImage = platform::imageNamed(imageName);
    auto *icon = new QLabel(row);
    icon->setPixmap(QPixmap::fromImage(iconImage));
    const QSize iconSize = iconImage.isNull() ? QSize() : (QSizeF(iconImage.size()) / iconImage.devicePixelRatio()).toSize();
    icon->setGeometry(20, (rowSize.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());

    auto *field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("100"));
    field->setPlaceholderText(placeholder);
    // right() is the last column inside the icon, hence the + 1. A 24 wide icon at x = 20 ends at
    // 43, so the field starts at 64, and in a row of 300 it is 300 - 20 - 64 = 216 wide.
    const int left = icon->geometry().right() + 1 + 20;
    field->setGeometry(left, 5, std::max(0, rowSize.width() - 20 - left), std::max(0, rowSize.height() - 10));

    if (line) {
        const QImage lineImage = platform::imageNamed(QStringLiteral("边边.png"));
        auto *underline = new QLabel(row);
        underline->setPixmap(QPixmap::fromImage(lineImage));
        underline->setScaledContents(true);
        // The line is at least 1 high: an image 1 pixel high at ratio 2 would otherwise be cut
        // down to 0.
        const int height = lineImage.isNull() ? 1 : std::max(1, int(lineImage.height() / lineImage.devicePixelRatio()));
        underline->setGeometry(left, rowSize.height() - height, rowSize.width() - left, height);
    }
    return row;
}

// The first call creates the bar and lays it over the screen's content, so asking for it is enough
// to make it appear. Use hasThc_navigationBar to test for it without that effect.
platform::NavigationBar *CommonViewController::thc_navigationBar()
{
    if (!m_thcNavigationBar) {
        m_thcNavigationBar = new platform::NavigationBar(this);
        m_thcNavigationBar->setGeometry(0, 0, width(), kOwnBarHeight);
        // The system font of 18, as every title of the app: not the bar's bold.
        QFont font = m_thcNavigationBar->titleFont();
        font.setPixelSize(18);
        font.setBold(false);
        m_thcNavigationBar->setTitleTextAttributes(font, Qt::white);
        m_thcNavigationBar->setTintColor(Qt::white);
        m_thcNavigationBar->show();
        m_thcNavigationBar->raise();
    }
    return m_thcNavigationBar;
}

platform::NavigationItem *CommonViewController::thc_navigationItem()
{
    if (!m_thcNavigationItem) {
        m_thcNavigationItem = new platform::NavigationItem(this);
        // An item made after the bar goes onto it at once; one made before it waits for
        // pushThc_navigationItem. The member is already set here, so the call back into this
        // method from the push finds it and does not recurse.
        if (m_thcNavigationBar)
            pushThc_navigationItem();
    }
    return m_thcNavigationItem;
}

void CommonViewController::pushThc_navigationItem()
{
    thc_navigationBar()->setItems(thc_navigationItem(), nullptr, {});
}

void CommonViewController::setThc_navLeftItemTitle(const QString &title)
{
    m_thcNavLeftItemTitle = title;
    QPointer<CommonViewController> self(this);
    // The tap goes through goBack, so on a screen without a navigation controller the base version
    // leaves only if isDismiss is set.
    thc_navigationItem()->setLeftBarButtonItem(ScreenLook::backItem(title, 16, [self] {
        if (self)
            self->goBack();
    }));
}

void CommonViewController::setThc_navBarColor(const QColor &color)
{
    m_thcNavBarColor = color;
    // Setting a colour creates the bar if there is none yet.
    auto *bar = thc_navigationBar();
    bar->setBackgroundImage(UIImageUtil::imageWithColor(color, QSize(width(), kOwnBarHeight)));
    bar->setShadowImage(QImage());
}

void CommonViewController::setThc_navTitle(const QString &title)
{
    m_thcNavTitle = title;
    // This reaches the screen's own item; the title on a navigation controller's bar comes from
    // setTitleMessage instead.
    thc_navigationItem()->setTitle(title);
}
