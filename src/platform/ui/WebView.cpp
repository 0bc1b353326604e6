#include "platform/ui/WebView.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace platform {

class WebPage final : public QWebEnginePage
{
public:
    WebPage(WebView *owner, QObject *parent)
        : QWebEnginePage(parent)
        , m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        WebView::NavigationType kind = WebView::NavigationType::Other;
        switch (type) {
        case NavigationTypeLinkClicked:
            kind = WebView::NavigationType::LinkClicked;
            break;
        case NavigationTypeFormSubmitted:
            kind = WebView::NavigationType::FormSubmitted;
            break;
        case NavigationTypeBackForward:
            kind = WebView::NavigationType::BackForward;
            break;
        case NavigationTypeReload:
            kind = WebView::NavigationType::Reload;
            break;
        case NavigationTypeRedirect:
            kind = WebView::NavigationType::Redirect;
            break;
        default:
            break;
        }
        return m_owner ? m_owner->allowNavigation(url, kind, isMainFrame) : false;
    }

    // A link that asks for a new window opens in this one.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }

private:
    QPointer<WebView> m_owner;
};

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

WebView::WebView(QWidget *parent)
    : QWidget(parent)
    , m_view(new QWebEngineView(this))
{
    m_page = new WebPage(this, m_view);
    m_view->setPage(m_page);
    // Other schemes (tel:, app links, ...) never leave the app from a page.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        m_progress = 0;
        emit loadStarted();
        emit progressChanged(0);
    });
    connect(m_view, &QWebEngineView::loadProgress, this, [this](int percent) {
        m_progress = qBound(0, percent, 100) / 100.0;
        emit progressChanged(m_progress);
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        // Offscreen, a page given as a string may report failure although
        // its content and title are in place; such a page cannot fail to load.
        const bool fromString = m_appHtml && url().scheme() == QLatin1String("data");
        m_progress = 1.0;
        emit progressChanged(1.0);
        emit loadFinished(ok || fromString);
    });
    connect(m_view, &QWebEngineView::titleChanged, this, &WebView::titleChanged);
    connect(m_view, &QWebEngineView::urlChanged, this, &WebView::urlChanged);
}

WebView::~WebView()
{
    // The page must go before the view's profile tears down.
    if (m_page) {
        m_view->setPage(nullptr);
        delete m_page;
        m_page = nullptr;
    }
}

bool WebView::allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool isAppRequest = (m_appRequest.isValid() && url == m_appRequest)
        || (m_appHtml && url.scheme() == QLatin1String("data"));
    if (m_policy && !m_policy(url, type, isAppRequest))
        return false;
    const QString scheme = url.scheme();
    if (isWebScheme(scheme) || url == QUrl(QStringLiteral("about:blank")))
        return true;
    if (isAppRequest)
        return scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
            || scheme == QLatin1String("about");
    // Pages may not lead the app's web view to local files or other schemes.
    return !isMainFrame && scheme == QLatin1String("data");
}

void WebView::loadRequest(const QUrl &url)
{
    m_appRequest = url;
    m_appHtml = false;
    m_view->load(url);
}

void WebView::loadHTMLString(const QString &html, const QUrl &baseUrl)
{
    m_appRequest = baseUrl;
    m_appHtml = true;
    m_view->setHtml(html, baseUrl);
}

void WebView::goBack()
{
    m_view->back();
}

void WebView::goForward()
{
    m_view->forward();
}

void WebView::reload()
{
    m_view->reload();
}

void WebView::stopLoading()
{
    m_view->stop();
}

bool WebView::canGoBack() const
{
    return m_view->history()->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_view->history()->canGoForward();
}

QString WebView::title() const
{
    return m_view->title();
}

QUrl WebView::url() const
{
    return m_view->url();
}

void WebView::evaluateJavaScript(const QString &script, std::function<void(const QVariant &)> completion)
{
    QPointer<WebView> self(this);
    m_page->runJavaScript(script, [self, completion = std::move(completion)](const QVariant &result) {
        if (self && completion)
            completion(result);
    });
}

} // namespace platform
