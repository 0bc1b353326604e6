/*
 * Shows a page with a blurred cover, a text, a turning icon and back buttons, switched by a state
 * number. The constructor makes the widgets, viewDidLoad styles them, requests the cover and adds
 * the turning icon, and layoutViews places them again on every resize. setState chooses which of
 * them show and writes the standard text, so a caller's own text has to be set after it. The live
 * model has to be set before the page loads, as the cover is requested there.
 */
#include "live/classroom/LQLivePlayerLandViewController.h"

#include "live/LiveRecords.h"
#include "live/classroom/LiveSpinningImage.h"

#include "platform/kits/analytics/Analytics.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"
#include "util/UIImageUtil.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kJoiningText = QStringLiteral("正在加入直播...");
const QString kNotStartedText = QStringLiteral("直播暂未开始");

QPushButton *makeButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

LQLivePlayerLandViewController::LQLivePlayerLandViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_imageView(new platform::ImageView(this))
    , m_detailLabel(new QLabel(this))
    , m_backButton(makeButton(this))
    , m_smallBackButton(makeButton(this))
    , m_loadingAnimationView(new QWidget(this))
{
    // Text handed to this label is shown as written, so markup in it has no effect.
    m_detailLabel->setTextFormat(Qt::PlainText);
    m_detailLabel->setAlignment(Qt::AlignCenter);
    m_detailLabel->setWordWrap(true);
    m_detailLabel->setFont(UIScreenBounds::systemFont(16));
    m_detailLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_backButton->setText(QStringLiteral("返回"));
    m_backButton->setFont(UIScreenBounds::systemFont(15));
    m_smallBackButton->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("live-back-icon")))));
    m_smallBackButton->setIconSize(QSize(30, 30));
    m_loadingAnimationView->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_backButton, &QPushButton::clicked, this, [this] { backButtonAction(); });
    connect(m_smallBackButton, &QPushButton::clicked, this, [this] { backButtonAction(); });
}

LQLivePlayerLandViewController::~LQLivePlayerLandViewController() = default;

void LQLivePlayerLandViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("LQLivePlayerLandViewController { background: black; }"));
    setAttribute(Qt::WA_StyledBackground);
    m_imageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_imageView->setBackgroundColor(QColor(30, 30, 30));
    m_imageView->lower();
    // Corner radius 5 on both back buttons.
    m_backButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: 1px solid white; border-radius: 5px; background: rgba(0,0,0,0.25); }"));
    m_smallBackButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 5px; background: transparent; }"));
    // A picture given before loading was merely stored; it is passed in again so that it can reach
    // the image view until the cover arrives.
    setBackgroundImage(m_backgroundImage);
    if (m_liveModel) {
        const QUrl url(liverecords::pictureUrl(ServiceConfig::liveBase(), m_liveModel->livePhoto));
        QPointer<LQLivePlayerLandViewController> self(this);
        // The answer may come after the page is gone, hence the QPointer. A failed load or an
        // empty picture falls back to the named banner image.
        platform::ImageCache::shared().load(url, this, [self](const QImage &image, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            self->setBackgroundImage(error || image.isNull() ? platform::imageNamed(QStringLiteral("class_circle_banner_bg"))
                                                             : image);
        });
    }
    m_animationImageView = new LiveSpinningImage(platform::imageNamed(QStringLiteral("write-loading-icon-30")),
                                                 m_loadingAnimationView);
    m_animationImageView->setGeometry(0, 0, 30, 30);
    m_loadingAnimationView->hide();
    layoutViews();
}

void LQLivePlayerLandViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // The bar is touched only when this page is itself on top of the stack; embedded in another
    // controller, it leaves the bar to that one. viewWillDisappear applies the same test.
    if (auto *navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->setNavigationBarHidden(true, animated);
    platform::Analytics::beginLogPageView(kPageName);
}

void LQLivePlayerLandViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    if (auto *navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->setNavigationBarHidden(false, animated);
    platform::Analytics::endLogPageView(kPageName);
}

void LQLivePlayerLandViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQLivePlayerLandViewController::layoutViews()
{
    const int w = width();
    const int h = height();
    m_imageView->setGeometry(rect());
    m_smallBackButton->setGeometry(10, 25, 30, 30);
    // Offsets from the middle keep the rows apart: at a height of 600 the icon's holder spans 230
    // to 290, the text 295 to 339 and the button 350 to 386. The 30 wide icon sits 15 in from the
    // holder's edges.
    m_loadingAnimationView->setGeometry((w - 60) / 2, h / 2 - 70, 60, 60);
    if (m_animationImageView)
        m_animationImageView->move(15, 15);
    m_detailLabel->setGeometry(20, h / 2 - 5, w - 40, 44);
    m_backButton->setGeometry((w - 100) / 2, h / 2 + 50, 100, 36);
}

void LQLivePlayerLandViewController::setBackgroundImage(const QImage &image)
{
    // The unblurred picture is kept. A null one clears the stored picture but leaves the last
    // blurred one on screen.
    m_backgroundImage = image;
    if (image.isNull() || !isViewLoaded())
        return;
    m_imageView->setImage(UIImageUtil::blurryImageWithBlurLevel(image, 10, 0.5));
}

void LQLivePlayerLandViewController::setState(int state)
{
    if (state < 0 || state > 3)
        return;
    // Loading creates the turning icon, without which the start and stop calls below do nothing.
    loadViewIfNeeded();
    m_state = state;
    const bool joining = state == 1;
    if (state <= 1)
        startloadingAnimation();
    else
        stopLoadingAnimation();
    // Joining shows the icon with the small back button; 0, 2 and 3 show the large one, with no
    // text for 0 and the not-started text for the other two.
    m_detailLabel->setText(state == 0 ? QString() : joining ? kJoiningText : kNotStartedText);
    m_backButton->setVisible(!joining);
    m_loadingAnimationView->setVisible(joining);
    m_smallBackButton->setVisible(joining);
}

void LQLivePlayerLandViewController::startloadingAnimation()
{
    if (m_animationImageView)
        m_animationImageView->start();
}

void LQLivePlayerLandViewController::stopLoadingAnimation()
{
    // The icon itself stops turning (not only its hidden holder).
    if (m_animationImageView)
        m_animationImageView->stop();
}

void LQLivePlayerLandViewController::backButtonAction()
{
    // A handler replaces the pop entirely, so it has to see to leaving the page itself.
    if (m_backHandler) {
        m_backHandler();
        return;
    }
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}
