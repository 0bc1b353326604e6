// The QtWebEngine side of platform::WebView, built as its own shared library
// (orbit_webengine) and loaded on the first WebView.
#include "platform/ui/WebViewEngine.h"

#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

using platform::WebView;
using platform::WebViewEngineHost;

// Puts each navigation request to the host, which has the final word, and turns all of them down
// once detached. Engine creates it as a child of its view.
class EnginePage final : public QWebEnginePage
{
public:
    EnginePage(WebViewEngineHost *host, QObject *parent)
        : QWebEnginePage(parent)
        , m_host(host)
    {
    }

    // From here on acceptNavigationRequest answers false without touching the host, so a request
    // raised during teardown cannot reach a WebView that is being destroyed.
    void detach() { m_host = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Kinds without a case below stay Other. The host recognises the app's own loads by their
        // address, not by this value.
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
        return m_host ? m_host->engineAllowsNavigation(url, kind, isMainFrame) : false;
    }

    // A link that asks for a new window opens in this one.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }

private:
    WebViewEngineHost *m_host;
};

// Forwards WebView's calls to one view and its page, and passes the view's signals back to the
// host. The host must outlive this object, because the signal handlers and the page hold it as a
// plain pointer.
class Engine final : public platform::WebViewEngine
{
public:
    // The page takes m_view as its parent, so m_view has to stay declared before m_page: members
    // are initialised in declaration order, whatever the order written here.
    Engine(WebViewEngineHost *host, QWidget *parent)
        : m_view(new QWebEngineView(parent))
        , m_page(new EnginePage(host, m_view))
    {
        m_view->setPage(m_page);
        // Other schemes (tel:, app links, ...) never leave the app from a page.
        m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        // Pages scroll as on the phone, without a desktop scroll bar taking a strip of their width.
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        // Each handler has m_view as its context object, which makes the view both sender and
        // receiver. The destructor relies on this to drop them all with a single disconnect.
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [host] { host->engineLoadStarted(); });
        QObject::connect(m_view, &QWebEngineView::loadProgress, m_view,
                         [host](int percent) { host->engineLoadProgress(percent); });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view,
                         [host](bool ok) { host->engineLoadFinished(ok); });
        QObject::connect(m_view, &QWebEngineView::titleChanged, m_view,
                         [host](const QString &title) { host->engineTitleChanged(title); });
        QObject::connect(m_view, &QWebEngineView::urlChanged, m_view,
                         [host](const QUrl &url) { host->engineUrlChanged(url); });
    }

    ~Engine() override
    {
        // The parent widget may already have deleted the view. The page, its child, went with it,
        // so m_page dangles and must not be touched.
        if (!m_view)
            return;
        // The host is going: nothing may reach it while the view tears down,
        // and the page must go before the view's profile does.
        QObject::disconnect(m_view, nullptr, m_view, nullptr);
        // Disconnecting covers only the signals; navigation requests reach the host through a
        // virtual call and have to be cut off separately.
        m_page->detach();
        m_view->setPage(nullptr);
        delete m_page;
        delete m_view;
    }

    QWidget *widget() const override { return m_view; }
    QWebEngineView *engineView() const override { return m_view; }
    void load(const QUrl &url) override { m_view->load(url); }
    void setHtml(const QString &html, const QUrl &baseUrl) override { m_view->setHtml(html, baseUrl); }
    void back() override { m_view->back(); }
    void forward() override { m_view->forward(); }
    void reload() override { m_view->reload(); }
    void stop() override { m_view->stop(); }
    bool canGoBack() const override { return m_view->history()->canGoBack(); }
    bool canGoForward() const override { return m_view->history()->canGoForward(); }
    QString title() const override { return m_view->title(); }
    QUrl url() const override { return m_view->url(); }
    // Asks the page itself, not the flag WebView keeps from the signals. That lets settleScripts
    // notice a new load begun while loadFinished was being handled, and wait for it.
    bool isLoading() const override { return m_page->isLoading(); }

    void runJavaScript(const QString &script, std::function<void(const QVariant &)> completion) override
    {
        // The wrapper lets callers pass an empty function. An answer can still arrive while the
        // destructor deletes the page, so the completion must cope with that; detach silences only
        // the host.
        m_page->runJavaScript(script, [completion = std::move(completion)](const QVariant &result) {
            if (completion)
                completion(result);
        });
    }

private:
    // Becomes null if the parent widget deletes the view first, which the destructor checks.
    QPointer<QWebEngineView> m_view;
    // Owned through the view as its child, so valid only while m_view is not null.
    EnginePage *m_page;
};

} // namespace

// C linkage keeps the name unmangled, so that it matches the text in kWebViewEngineFactoryName by
// which WebView's library lookup finds it.
extern "C" Q_DECL_EXPORT platform::WebViewEngine *orbitCreateWebViewEngine(int version, WebViewEngineHost *host,
                                                                           QWidget *parent)
{
    // The version is compared before any virtual call on the host, since another version may lay
    // out these classes differently. On null, WebView logs a warning and stays blank.
    if (version != platform::kWebViewEngineVersion || !host)
        return nullptr;
    return new Engine(host, parent);
}
