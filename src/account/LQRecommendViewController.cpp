/*
 * Builds a screen with a QR code of the download page under the service's main base and a two-line
 * invitation below it. The constructor makes both labels and their content once. Every resize and
 * every change of the layout guides then runs layoutByScreenHeight, which scales sizes and margins
 * from the screen height but places the labels within the view's own width and height.
 */
#include "account/LQRecommendViewController.h"

#include "platform/media/QRCode.h"
#include "platform/ui/NavigationController.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

LQRecommendViewController::LQRecommendViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_qrImageView(new QLabel(this))
    , m_desLabel(new QLabel(this))
{
    setHidesBottomBarWhenPushed(true);
    // The pixmap is stretched to the label, so the layout alone sets the size shown, whatever size
    // the encoder returns.
    m_qrImageView->setScaledContents(true);
    m_qrImageView->setPixmap(QPixmap::fromImage(
        platform::QRCode::encode(ServiceConfig::mainBase() + QStringLiteral("/pages/download.jsp"), 8)));
    m_desLabel->setText(QStringLiteral("扫一扫上面的二维码\n邀请同事一起使用岚河云苑教师版"));
    m_desLabel->setAlignment(Qt::AlignCenter);
    m_desLabel->setStyleSheet(QStringLiteral("color: #666666; font-size: 15px;"));
}

void LQRecommendViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("推荐一下"));
    setShowLeft(true);
    setShowRight(false);
}

void LQRecommendViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutByScreenHeight();
}

void LQRecommendViewController::layoutByScreenHeight()
{
    const qreal h = UIScreenBounds::height();
    // Fractions of the screen height. At 504 the bottom margin is 70, the code's side 176.4 and
    // its top margin 109.2; at 667 they are about 92.6, 233.4 and 144.5.
    m_desLabelBottomMargin = h * 140 / 504 * 0.5;
    m_qrImageViewWidth = h * 364 / 504 * 235 / 485;
    m_qrImageViewHeight = m_qrImageViewWidth;
    m_qrImageViewTopMargin = h * 364 / 504 * 0.3;
    const int side = qRound(m_qrImageViewWidth);
    m_qrImageView->setGeometry((width() - side) / 2, topLayoutGuide() + qRound(m_qrImageViewTopMargin), side, side);
    const int labelHeight = 44;
    // The margin is measured from the view's bottom edge up to the label's bottom edge, so the
    // label's own height is subtracted too.
    m_desLabel->setGeometry(0, height() - qRound(m_desLabelBottomMargin) - labelHeight, width(), labelHeight);
}

void LQRecommendViewController::goBack()
{
    stopLoading();
    if (auto *navigation = navigationController())
        navigation->popToRootViewController(true);
}
