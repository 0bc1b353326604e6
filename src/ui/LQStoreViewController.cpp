/*
 * Shows one web page below the title bar. viewDidLoad() builds the web view and loads the page,
 * and resizeEvent() keeps it filling the space under the top guide.
 */
#include "ui/LQStoreViewController.h"

#include "platform/ui/WebView.h"
#include "service/ServiceConfig.h"

const QString LQStoreViewController::kTitle = QStringLiteral("商城");
const QString LQStoreViewController::kMallPath = QStringLiteral("pages/mall.jsp");

LQStoreViewController::LQStoreViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQStoreViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    setShowRight(false);
    m_webView = new platform::WebView(this);
    m_webView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
    m_webView->show();
    m_webView->loadRequest(QUrl(QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), kMallPath)));
}

void LQStoreViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad() has created the web view, when the pointer is still
    // null.
    if (m_webView)
        m_webView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
}
