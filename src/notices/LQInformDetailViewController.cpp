/*
 * Opens the server's page for one notice in a web view. The address is built from m_noticeId when
 * the view loads, so the id must be set before that.
 */
#include "notices/LQInformDetailViewController.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/WebView.h"

LQInformDetailViewController::LQInformDetailViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

QUrl LQInformDetailViewController::pageUrl() const
{
    return NoticeSupport::pageUrl(kDetailAction, QStringLiteral("noticeId"), m_noticeId);
}

void LQInformDetailViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_webView = new platform::WebView(this);
    m_webView->loadRequest(pageUrl());
    resizeEvent(nullptr);
}

void LQInformDetailViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has created the web view.
    if (m_webView)
        m_webView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
}
