#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QWebEngineView;

namespace platform {

class WebViewEngine;
class WebViewEngineHost;

// A web page inside a screen, on QtWebEngine (loaded with the first WebView;
// without it the view stays blank and loads fail). The app's own loads (a URL,
// an HTML string) may use http(s), file, qrc, data and about; links and
// redirects inside pages may only go to http(s) (and about:blank). A screen
// may refuse any navigation first through the navigation policy hook.
class WebView final : public QWidget
{
    Q_OBJECT

public:
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Redirect, Other };
    // Answer false to refuse; `isAppRequest` is true for loadRequest/loadHTMLString,
    // `isMainFrame` false for a frame inside the page.
    using NavigationPolicy =
        std::function<bool(const QUrl &url, NavigationType type, bool isAppRequest, bool isMainFrame)>;

    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    void loadRequest(const QUrl &url);
    // `baseUrl` may be empty; the page then has no address of its own.
    void loadHTMLString(const QString &html, const QUrl &baseUrl = {});
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoForward() const;
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QUrl url() const;
    // 0 to 1.
    [[nodiscard]] qreal estimatedProgress() const { return m_progress; }

    // The result arrives later on the main thread; an invalid QVariant when
    // the script failed or its page was replaced before it answered. A script
    // asked while a page loads runs on that page once it has loaded. Once the
    // view is being deleted, nothing arrives.
    void evaluateJavaScript(const QString &script, std::function<void(const QVariant &result)> completion = {});

    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }
    // Null when QtWebEngine could not be loaded.
    [[nodiscard]] QWebEngineView *engineView() const;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    void titleChanged(const QString &title);
    void progressChanged(qreal progress);
    void urlChanged(const QUrl &url);

private:
    friend class WebViewHost;
    struct Script
    {
        QString source;
        std::function<void(const QVariant &)> answer;
        bool answered = false;
        bool crossedLoad = false; // a page load began after it was sent
    };
    bool allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame);
    void failLoad();
    void sendScript(const std::shared_ptr<Script> &script);
    void settleScripts();

    std::unique_ptr<WebViewEngineHost> m_host;
    std::unique_ptr<WebViewEngine> m_engine;
    NavigationPolicy m_policy;
    QUrl m_appRequest;
    bool m_appHtml = false;
    bool m_loadAsked = false; // from the app's load until its page has loaded
    bool m_loading = false;
    QList<std::shared_ptr<Script>> m_heldScripts;
    QList<std::shared_ptr<Script>> m_sentScripts;
    bool m_deleting = false;
    qreal m_progress = 0;
};

} // namespace platform
