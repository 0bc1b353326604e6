/*
 * Shows a web address or a plain text as a page under the navigation bar, with load progress, back
 * and close items and optional sharing. The web view is created on first need, so an address or
 * text may be set before the page loads its view. Its signals drive the progress strip and, when
 * asked for, the title. Back steps through the web history first and leaves the page only when
 * none is left. Sharing asks the page for its title, then hands a request to the installed hook or
 * else to the share sheet.
 */
#include "ui/THCWebViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/WebView.h"
#include "ui/ScreenLook.h"

#include <QPainter>
#include <QPushButton>

const QString THCWebViewController::kCloseTitle = QStringLiteral("关闭");
const QString THCWebViewController::kScanTitle = QStringLiteral("扫描结果");
const QString THCWebViewController::kShareSuccess = ShareSheet::kShareSuccess;
// The %1 is replaced by the address of the page being shared.
const QString THCWebViewController::kShareFallbackText
    = QStringLiteral("我在岚河云苑（最专业幼儿园教育互动云平台）上分享了链接:%1");
const QString THCWebViewController::kTimelineKey = ShareSheet::kTimelineKey;

namespace {

// The text lands inside markup, so it must be escaped before it is filled in.
const QString kContentTemplate
    = QStringLiteral("<html><head><title>扫描结果</title></head><body><div>%1</div></body></html>");
// One hook for the whole process, created on first use. While it is empty, sharing opens the real
// sheet.
THCWebViewController::ShareSheetHook &shareSheet()
{
    static THCWebViewController::ShareSheetHook sheet;
    return sheet;
}

// QUrl lowercases the scheme when parsing, so an address typed with HTTP in capitals passes too.
// Other schemes, and an address with none, are refused.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The 3-point strip under the bar.
class ProgressStrip final : public QWidget
{
public:
    using QWidget::QWidget;
    // A fraction of the width, from 0 to 1: at 0.5 a strip 320 wide is filled for 160.
    qreal progress = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width() * progress, height()), QColor(151, 196, 45));
    }
};

} // namespace

// Applies to every page of this class, including those already open; an empty hook brings the real
// sheet back.
void THCWebViewController::setShareSheet(ShareSheetHook sheet)
{
    shareSheet() = std::move(sheet);
}

THCWebViewController::THCWebViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

THCWebViewController::~THCWebViewController()
{
    // The strip lives on the navigation bar while the page is shown.
    if (m_progressView)
        delete m_progressView;
}

// Creates the view on the first call and returns the same one afterwards. It is placed at once,
// because no resize need follow its creation.
platform::WebView *THCWebViewController::webView()
{
    if (!m_webView) {
        m_webView = new platform::WebView(this);
        placeWebView();
        // Pages may go only to web addresses; the app's own string loads too.
        m_webView->setNavigationPolicy([](const QUrl &url, platform::WebView::NavigationType, bool isAppRequest, bool) {
            if (isWebAddress(url) || url == QUrl(QStringLiteral("about:blank")))
                return true;
            // A data address passes only as the app's own request; the same kind of address
            // reached from within a page is refused.
            return isAppRequest && url.scheme() == QLatin1String("data");
        });
        connect(m_webView, &platform::WebView::progressChanged, this, [this](qreal p) { setProgress(p); });
        connect(m_webView, &platform::WebView::loadFinished, this, [this](bool) {
            if (!m_showWebTitle || !m_webView)
                return;
            // The title arrives later, when this page may be gone or the option switched off, so
            // both are tested again in the callback.
            QPointer<THCWebViewController> self(this);
            m_webView->evaluateJavaScript(QStringLiteral("document.title"), [self](const QVariant &title) {
                if (self && self->m_showWebTitle && title.isValid())
                    self->setTitleMessage(title.toString());
            });
        });
    }
    return m_webView;
}

void THCWebViewController::setUrl(const QString &url)
{
    // The other overload stores QUrl's own spelling of the address, so the caller's exact text
    // must be stored after this call, not before.
    setUrl(QUrl(url));
    m_url = url;
}

void THCWebViewController::setUrl(const QUrl &url)
{
    m_url = url.toString();
    // An address that is not http or https is remembered but not loaded, and the web view is not
    // even created for it.
    if (!isWebAddress(url))
        return;
    webView()->loadRequest(url);
}

void THCWebViewController::setHtml(const QString &html)
{
    webView()->loadHTMLString(html);
}

void THCWebViewController::setContentString(const QString &text)
{
    // Escaping makes the text appear as written: a<b shows as those three characters instead of
    // opening a tag.
    setHtml(kContentTemplate.arg(text.toHtmlEscaped()));
}

void THCWebViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_shouldGoBack = true;

    // The bar item actions capture this weak pointer, so one that fires after the page is
    // destroyed does nothing.
    QPointer<THCWebViewController> self(this);
    setLeftItemAction([self](BaseViewController *) {
        if (self)
            self->backAction();
    });
    navigationItem()->setLeftBarButtonItems({ScreenLook::backItem(QStringLiteral("返回"), 16,
                                                                  [self] {
                                                                      if (self)
                                                                          self->backBtnClicked();
                                                                  }),
                                             platform::BarButtonItem::fixedSpace(20)});
    // Holds the right side of the bar when there is no share button; otherwise it is replaced
    // further down.
    auto *placeholder = new QWidget;
    placeholder->resize(40, 44);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(placeholder));

    webView()->show();

    // Has no parent yet; it joins the navigation bar when the page appears.
    m_progressView = new ProgressStrip;
    m_progressView->setObjectName(QStringLiteral("webProgress"));
    // The strip lies over the bar's lower edge, so clicks there must pass through to the bar.
    m_progressView->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    // Read only here, so the option has to be set before the view loads.
    if (m_showShareItem) {
        auto *share = new QPushButton;
        share->setObjectName(QStringLiteral("shareButton"));
        share->setFlat(true);
        share->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                            " padding-left: 10px; }"));
        share->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("common_share_icon")))));
        share->resize(44, 44);
        connect(share, &QPushButton::clicked, this, [this] { shareButtonAction(); });
        navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(share));
    }
}

void THCWebViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto *navigation = navigationController(); navigation && m_progressView) {
        // The parent comes first, since placing the strip needs the bar's size. Changing a
        // widget's parent also hides it, which is why it is shown again afterwards.
        m_progressView->setParent(navigation->navigationBar());
        placeProgressView();
        m_progressView->show();
        m_progressView->raise();
    }
}

void THCWebViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (m_progressView) {
        m_progressView->hide();
        // Taken off the bar, so the next page on the stack does not show it and the bar no longer
        // owns it. Until the page appears again, only this class's destructor deletes it.
        m_progressView->setParent(nullptr);
    }
}

void THCWebViewController::placeProgressView()
{
    // Without a parent the strip is off the bar and has nothing to be measured against.
    if (!m_progressView || !m_progressView->parentWidget())
        return;
    // The bar's lower edge, so the strip sits just under it on screen.
    auto *bar = m_progressView->parentWidget();
    m_progressView->setGeometry(0, bar->height() - kProgressHeight, bar->width(), kProgressHeight);
}

void THCWebViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    placeWebView();
    placeProgressView();
}

void THCWebViewController::viewLayoutGuidesChanged()
{
    BaseViewController::viewLayoutGuidesChanged();
    placeWebView();
}

// Runs on resize, on a change of the layout guides and on creation of the web view, and does
// nothing while there is none. With a height of 600 and a top guide of 64, the web view starts at
// 64 and is 536 high.
void THCWebViewController::placeWebView()
{
    // The page starts under the bar, as automatic scroll insets place it:
    // its first lines are never hidden behind the bar.
    if (m_webView)
        m_webView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
}

// The value is kept even when there is no strip to draw it. The cast holds because viewDidLoad
// stores only a ProgressStrip in this pointer; keep the two in step.
void THCWebViewController::setProgress(qreal progress)
{
    m_progress = progress;
    if (auto *strip = static_cast<ProgressStrip *>(m_progressView.data())) {
        strip->progress = progress;
        strip->update();
    }
}

// Goes back one page in the web history if it can, and from then on offers a close item so the
// user need not step back through every page. With no history left, it closes the page.
void THCWebViewController::backAction()
{
    if (m_shouldGoBack && m_webView && m_webView->canGoBack()) {
        m_webView->goBack();
        showLeftCloseItem();
        return;
    }
    closeItemAction();
}

void THCWebViewController::showLeftCloseItem()
{
    // The close item stays once added, so later steps back must not build the items again.
    if (m_closeShown)
        return;
    m_closeShown = true;
    QPointer<THCWebViewController> self(this);
    auto *close = new platform::BarButtonItem(kCloseTitle, [self] {
        if (self)
            self->closeItemAction();
    });
    close->setTitleColor(Qt::white);
    close->setFontSize(16);
    // This replaces the whole left list, so the back item is built anew beside the close item.
    navigationItem()->setLeftBarButtonItems({ScreenLook::backItem(QStringLiteral("返回"), 16,
                                                                  [self] {
                                                                      if (self)
                                                                          self->backBtnClicked();
                                                                  }),
                                             close, platform::BarButtonItem::fixedSpace(20)});
}

void THCWebViewController::closeItemAction()
{
    // A dismiss action takes over completely: the page is not popped, so the action itself has to
    // remove it.
    if (m_dissmissAction) {
        m_dissmissAction(this);
        return;
    }
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

void THCWebViewController::shareButtonAction()
{
    if (!m_webView)
        return;
    // Taken before the title is asked for, so the request keeps the address shown at the tap even
    // if the page moves on meanwhile.
    const QUrl link = m_webView->url();
    QPointer<THCWebViewController> self(this);
    m_webView->evaluateJavaScript(QStringLiteral("document.title"), [self, link](const QVariant &title) {
        if (!self)
            return;
        ShareRequest request;
        request.link = link;
        // The fallback text, with the address filled in, is used when the page gives no valid
        // title.
        request.text = title.isValid() ? title.toString() : kShareFallbackText.arg(link.toString());
        request.imageName = QStringLiteral("shareImage.png");
        request.platforms = ShareSheet::platforms();
        if (shareSheet()) {
            // The hook takes the place of the sheet, so didFinishShare is not reached from here on
            // this path.
            shareSheet()(self, request);
            return;
        }
        self->openShareSheet(request);
    });
}

void THCWebViewController::openShareSheet(const ShareRequest &request)
{
    // The sheet may answer after this page has closed; the result is then dropped.
    QPointer<THCWebViewController> self(this);
    ShareSheet::present(request, [self](int responseCode, const QString &platformKey) {
        if (self)
            self->didFinishShare(responseCode, platformKey);
    });
}

void THCWebViewController::didFinishShare(int responseCode, const QString &firstPlatformKey)
{
    // Only a 200 for the timeline key shows the success message; other codes and platforms end
    // without one.
    if (responseCode == 200 && firstPlatformKey == kTimelineKey)
        showMessageWithHUD(kShareSuccess);
}
