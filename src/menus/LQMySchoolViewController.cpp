/*
 * Shows the web site of the user's first school and lets the user share it. viewDidLoad() builds
 * the address from the stored school id and loads it; without an id it puts up a prompt and
 * creates neither web view nor share button. Each load then passes through shouldStartLoad(),
 * which compares it with m_urlStr and either keeps it in place, sends it to a pushed page or
 * refuses it. Accepting the site's own address also fills m_shareUrl, the link that share() sends.
 */
#include "menus/LQMySchoolViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WebView.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/ShareSheet.h"
#include "ui/THCWebViewController.h"
#include "ui/ScreenShowing.h"

#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString kPageName = QStringLiteral("我的校园");

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

LQMySchoolViewController::LQMySchoolViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
}

QString LQMySchoolViewController::shareText(const QString &schoolName)
{
    return schoolName + QStringLiteral("微网站\n点击进入\n") + QStringLiteral("由岚河云苑提供服务");
}

void LQMySchoolViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    const auto user = UserModel::restoreMyself();
    QString schoolId;
    if (user && !user->stuSchoolAdrIdList.isEmpty()) {
        schoolId = user->stuSchoolAdrIdList.first().schoolId;
        m_schoolName = user->stuSchoolAdrIdList.first().schoolName;
    }
    if (schoolId.isEmpty()) {
        m_emptyPromptView = new LQEmptyPromptView(this);
        m_emptyPromptView->setPromptContent(kEmptyPrompt);
        m_emptyPromptView->resetFrame(contentRect());
        m_emptyPromptView->show();
        return;
    }
    QUrl url(ServiceConfig::mainBase() + QStringLiteral("/school_findBySchoolId.action"));
    QUrlQuery query;
    // The id is percent-encoded before it enters the query, so an id like a&b travels as a%26b and
    // remains one value.
    query.addQueryItem(QStringLiteral("schoolId"), QString::fromLatin1(QUrl::toPercentEncoding(schoolId)));
    url.setQuery(query);
    // Kept in fully encoded form because shouldStartLoad() compares targets in that same form.
    m_urlStr = url.toString(QUrl::FullyEncoded);

    m_webView = new platform::WebView(this);
    // Set before loadRequest(), so that the first load already meets the policy and can record the
    // share link.
    m_webView->setNavigationPolicy(
        [this](const QUrl &target, platform::WebView::NavigationType, bool isAppRequest, bool isMainFrame) {
            return shouldStartLoad(target, isAppRequest, isMainFrame);
        });
    // Called by hand to give the new web view its place at once; the event is null here, so this
    // handler must not read it.
    resizeEvent(nullptr);
    m_webView->show();
    m_webView->loadRequest(QUrl(m_urlStr, QUrl::StrictMode));

    m_shareButton = new QPushButton;
    m_shareButton->setFixedSize(44, 44);
    m_shareButton->setFlat(true);
    m_shareButton->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("common_share_icon")))));
    m_shareButton->setStyleSheet(QStringLiteral("QPushButton{border:none;padding-left:10px;background:transparent;}"));
    connect(m_shareButton, &QPushButton::clicked, this, &LQMySchoolViewController::share);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(m_shareButton));
}

void LQMySchoolViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_webView)
        m_webView->setGeometry(contentRect());
    if (m_emptyPromptView)
        m_emptyPromptView->resetFrame(contentRect());
}

bool LQMySchoolViewController::shouldStartLoad(const QUrl &url, bool isAppRequest, bool isMainFrame)
{
    // Tested before the frame check, so the site's address is accepted in whichever frame it
    // loads. A request by the app itself may also match as a QUrl, where the spelling of the
    // encoding may differ.
    if (url.toString(QUrl::FullyEncoded) == m_urlStr || (isAppRequest && url == QUrl(m_urlStr))) {
        m_shareUrl = m_urlStr;
        return true;
    }
    // A frame of the page loads in place; what a page fetched from outside
    // may open: web addresses only, and those in a page of their own.
    if (!isMainFrame)
        return isWebAddress(url) || url == QUrl(QStringLiteral("about:blank"));
    // The load is refused here even though the address opens elsewhere: an https link gives false
    // and a new page, a mailto link gives false and nothing more. The zero timer pushes the page
    // only after this callback has returned, and not at all if the controller is gone by then.
    if (isWebAddress(url))
        QTimer::singleShot(0, this, [this, url] { openPage(url); });
    return false;
}

void LQMySchoolViewController::openPage(const QUrl &url)
{
    auto *page = new THCWebViewController;
    page->setShowWebTitle(true);
    page->setHidesBottomBarWhenPushed(true);
    page->setUrl(url);
    page->setShowShareItem(true);
    // Outside a navigation controller nobody would take the page over, so it is deleted.
    if (auto *navigation = navigationController())
        navigation->pushViewController(page, false);
    else
        delete page;
}

void LQMySchoolViewController::share()
{
    ShareSheet::Request request;
    // Still empty if the site's address has not been let through yet; the request then carries an
    // empty link.
    request.link = m_shareUrl.isEmpty() ? QUrl() : QUrl(m_shareUrl);
    request.text = shareText(m_schoolName);
    request.title = m_schoolName; // every platform's page title
    request.imageName = QStringLiteral("shareImage.png");
    request.platforms = ShareSheet::platforms();
    // The sheet may answer after this screen has closed; the guarded pointer turns such an answer
    // into a no-op.
    QPointer<LQMySchoolViewController> self(this);
    ShareSheet::present(request, [self](int code, const QString &platformKey) {
        if (self)
            self->didFinishShare(code, platformKey);
    });
}

void LQMySchoolViewController::didFinishShare(int responseCode, const QString &firstPlatformKey)
{
    // Only a share to the timeline that ended with code 200 is confirmed; other platforms and
    // other codes pass without a message.
    if (responseCode == 200 && firstPlatformKey == ShareSheet::kTimelineKey)
        showMessageWithHUD(kShareSuccess);
}
