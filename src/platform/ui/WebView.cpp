#include "platform/ui/WebView.h"

#include "platform/ui/WebViewEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <utility>

namespace platform {

class WebViewHost final : public WebViewEngineHost
{
public:
    explicit WebViewHost(WebView *owner)
        : m_owner(owner)
    {
    }

    bool engineAllowsNavigation(const QUrl &url, WebView::NavigationType type, bool isMainFrame) override
    {
        return m_owner->allowNavigation(url, type, isMainFrame);
    }

    void engineLoadStarted() override
    {
        m_owner->m_loading = true;
        // The engine may drop the answer of a script whose page is replaced.
        for (const auto &script : std::as_const(m_owner->m_sentScripts))
            script->crossedLoad = true;
        m_owner->m_progress = 0;
        emit m_owner->loadStarted();
        emit m_owner->progressChanged(0);
    }

    void engineLoadProgress(int percent) override
    {
        m_owner->m_progress = qBound(0, percent, 100) / 100.0;
        emit m_owner->progressChanged(m_owner->m_progress);
    }

    void engineLoadFinished(bool ok) override
    {
        m_owner->m_loading = false;
        // Offscreen, a page given as a string may report failure although
        // its content and title are in place; such a page cannot fail to load.
        const bool fromString = m_owner->m_appHtml && m_owner->url().scheme() == QLatin1String("data");
        m_owner->m_progress = 1.0;
        emit m_owner->progressChanged(1.0);
        emit m_owner->loadFinished(ok || fromString);
        m_owner->settleScripts();
    }

    void engineTitleChanged(const QString &title) override { emit m_owner->titleChanged(title); }
    void engineUrlChanged(const QUrl &url) override { emit m_owner->urlChanged(url); }

private:
    WebView *const m_owner;
};

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Next to the program first (an installed app), then where the build put it.
QStringList engineLibraryCandidates()
{
    const QString fileName = QStringLiteral(ORBIT_WEBENGINE_FILE_NAME);
    QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(fileName)};
    const QString built = QStringLiteral(ORBIT_WEBENGINE_BUILD_PATH);
    if (!candidates.contains(built))
        candidates.append(built);
    return candidates;
}

// Loaded once, on the first WebView, and never unloaded.
WebViewEngineFactory engineFactory()
{
    static const WebViewEngineFactory factory = []() -> WebViewEngineFactory {
        QStringList failures;
        for (const QString &path : engineLibraryCandidates()) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            if (auto symbol = library.resolve(kWebViewEngineFactoryName))
                return reinterpret_cast<WebViewEngineFactory>(symbol);
            failures.append(library.errorString());
        }
        if (failures.isEmpty())
            failures.append(QStringLiteral("not found in ") + engineLibraryCandidates().join(QStringLiteral(", ")));
        qWarning().noquote() << "WebView: QtWebEngine library unavailable:" << failures.join(QStringLiteral("; "));
        return nullptr;
    }();
    return factory;
}

} // namespace

WebView::WebView(QWidget *parent)
    : QWidget(parent)
    , m_host(std::make_unique<WebViewHost>(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto factory = engineFactory()) {
        m_engine.reset(factory(kWebViewEngineVersion, m_host.get(), this));
        if (!m_engine)
            qWarning("WebView: the QtWebEngine library does not match this program");
    }
    if (m_engine)
        layout->addWidget(m_engine->widget());
}

WebView::~WebView()
{
    // The engine's view reports to the host while it tears down: it goes first.
    // Deleting its page answers every script still pending; the screens that
    // asked are usually being deleted with this view, and a QPointer to them
    // (or to this view) still reads as alive until ~QObject.
    m_deleting = true;
    m_engine.reset();
}

QWebEngineView *WebView::engineView() const
{
    return m_engine ? m_engine->engineView() : nullptr;
}

bool WebView::allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool isAppRequest = (m_appRequest.isValid() && url == m_appRequest)
        || (m_appHtml && url.scheme() == QLatin1String("data"));
    const bool allowed = [&] {
        if (m_policy && !m_policy(url, type, isAppRequest, isMainFrame))
            return false;
        const QString scheme = url.scheme();
        if (isWebScheme(scheme) || url == QUrl(QStringLiteral("about:blank")))
            return true;
        if (isAppRequest)
            return scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("data")
                || scheme == QLatin1String("about");
        // Pages may not lead the app's web view to local files or other schemes.
        return !isMainFrame && scheme == QLatin1String("data");
    }();
    if (!allowed && isAppRequest && isMainFrame && m_loadAsked) {
        // A refused load never starts: scripts held for it run on the page shown.
        m_loadAsked = false;
        QTimer::singleShot(0, this, [this] { settleScripts(); });
    }
    return allowed;
}

// Without an engine a load fails, later, as a failed page would.
void WebView::failLoad()
{
    QTimer::singleShot(0, this, [this] {
        emit loadStarted();
        emit loadFinished(false);
    });
}

void WebView::loadRequest(const QUrl &url)
{
    m_appRequest = url;
    m_appHtml = false;
    m_loadAsked = m_engine && url.isValid() && !url.isEmpty();
    if (m_engine)
        m_engine->load(url);
    else
        failLoad();
}

void WebView::loadHTMLString(const QString &html, const QUrl &baseUrl)
{
    m_appRequest = baseUrl;
    m_appHtml = true;
    m_loadAsked = m_engine != nullptr;
    if (m_engine)
        m_engine->setHtml(html, baseUrl);
    else
        failLoad();
}

void WebView::goBack()
{
    if (m_engine)
        m_engine->back();
}

void WebView::goForward()
{
    if (m_engine)
        m_engine->forward();
}

void WebView::reload()
{
    if (m_engine)
        m_engine->reload();
}

void WebView::stopLoading()
{
    if (!m_engine)
        return;
    m_engine->stop();
    // A load stopped before it began reports nothing: scripts held for it still run.
    if (std::exchange(m_loadAsked, false))
        QTimer::singleShot(0, this, [this] { settleScripts(); });
}

bool WebView::canGoBack() const
{
    return m_engine && m_engine->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_engine && m_engine->canGoForward();
}

QString WebView::title() const
{
    return m_engine ? m_engine->title() : QString();
}

QUrl WebView::url() const
{
    return m_engine ? m_engine->url() : QUrl();
}

void WebView::evaluateJavaScript(const QString &source, std::function<void(const QVariant &)> completion)
{
    QPointer<WebView> self(this);
    auto script = std::make_shared<Script>();
    script->source = source;
    script->answer = [self, completion = std::move(completion)](const QVariant &result) {
        if (self && !self->m_deleting && completion)
            completion(result);
    };
    if (!m_engine) {
        QTimer::singleShot(0, this, [script] { script->answer(QVariant()); });
        return;
    }
    // Sent now, it would run on the page being replaced (a share tap would
    // read the old page's empty title) or its answer be dropped with it.
    if (m_loadAsked || m_loading) {
        m_heldScripts.append(script);
        return;
    }
    sendScript(script);
}

void WebView::sendScript(const std::shared_ptr<Script> &script)
{
    m_sentScripts.append(script);
    QPointer<WebView> self(this);
    m_engine->runJavaScript(script->source, [self, script](const QVariant &result) {
        if (std::exchange(script->answered, true))
            return;
        if (self)
            self->m_sentScripts.removeOne(script);
        script->answer(result);
    });
}

// Once a page has loaded and nothing else loads: scripts whose page was
// replaced before they answered get the failed answer, held ones are sent.
void WebView::settleScripts()
{
    if (!m_engine || m_deleting || m_engine->isLoading())
        return;
    m_loadAsked = false;
    const auto sent = m_sentScripts;
    for (const auto &script : sent) {
        if (!script->crossedLoad || script->answered)
            continue;
        script->answered = true;
        m_sentScripts.removeOne(script);
        script->answer(QVariant());
    }
    const auto held = std::exchange(m_heldScripts, {});
    for (const auto &script : held)
        sendScript(script);
}

} // namespace platform
