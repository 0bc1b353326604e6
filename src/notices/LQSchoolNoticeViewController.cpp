/*
 * Shows the school's news page in a web view, or an empty prompt when no school id is known.
 * viewDidLoad creates the web view before addWebview loads into it, and the start address stored
 * there is what goBack later compares with the page on show.
 */
#include "notices/LQSchoolNoticeViewController.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/ScreenShowing.h"

LQSchoolNoticeViewController::LQSchoolNoticeViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, QStringLiteral("园方动态"));
}

void LQSchoolNoticeViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_webView = new platform::WebView(this);
    addWebview();
    // The web view exists only from here on, so a layout pass that came earlier could not place
    // it; this one does.
    resizeEvent(nullptr);
}

void LQSchoolNoticeViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    NoticeSupport::layoutContent(QRect(0, topLayoutGuide(), width(), height() - topLayoutGuide()), m_webView,
                                 m_emptyPromptView);
}

void LQSchoolNoticeViewController::addWebview()
{
    const auto schoolId = NoticeSupport::firstSchoolId();
    if (schoolId.isEmpty()) {
        // A repeated call without a school id keeps the prompt already made instead of stacking a
        // second one.
        if (!m_emptyPromptView) {
            auto *prompt = new LQEmptyPromptView(this);
            prompt->setPromptContent(kEmpty);
            prompt->resetFrame(QRect(0, topLayoutGuide(), width(), height() - topLayoutGuide()));
            prompt->show();
            m_emptyPromptView = prompt;
        }
        return;
    }
    m_currentPath = kNewsAction + QStringLiteral("?schoolId=") + schoolId;
    m_startUrl = NoticeSupport::pageUrl(kNewsAction, QStringLiteral("schoolId"), schoolId);
    m_webView->loadRequest(m_startUrl);
}

bool LQSchoolNoticeViewController::isPromptShown() const
{
    return m_emptyPromptView && m_emptyPromptView->isVisible();
}

void LQSchoolNoticeViewController::goBack()
{
    const auto current = m_webView ? m_webView->url() : QUrl();
    // From start page A through links to B and C, one step back loads A again, not B; the next
    // one, on A, leaves the screen.
    if (!current.isEmpty() && m_startUrl.isValid() && current != m_startUrl) {
        addWebview();
        return;
    }
    CommonViewController::goBack();
}
