#pragma once

#include "platform/ui/WebView.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWebEngineView;
class QWidget;

namespace platform {

// The seam between WebView and the QtWebEngine side, which lives in its own
// shared library loaded on the first WebView: Chromium costs start-up time
// the app should not pay before a page is shown. Calls across the seam are
// virtual only, so neither side links the other's symbols.

// What the engine reports to its WebView.
class WebViewEngineHost
{
public:
    virtual ~WebViewEngineHost() = default;
    virtual bool engineAllowsNavigation(const QUrl &url, WebView::NavigationType type, bool isMainFrame) = 0;
    virtual void engineLoadStarted() = 0;
    virtual void engineLoadProgress(int percent) = 0;
    virtual void engineLoadFinished(bool ok) = 0;
    virtual void engineTitleChanged(const QString &title) = 0;
    virtual void engineUrlChanged(const QUrl &url) = 0;
};

// One page in a QWebEngineView; deleting it tears the page and the view down.
class WebViewEngine
{
public:
    virtual ~WebViewEngine() = default;
    [[nodiscard]] virtual QWidget *widget() const = 0;
    [[nodiscard]] virtual QWebEngineView *engineView() const = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool canGoBack() const = 0;
    [[nodiscard]] virtual bool canGoForward() const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual bool isLoading() const = 0;
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> completion) = 0;
};

// The library's one exported C function; the version guards against a stale
// library built from an older form of these classes.
inline constexpr int kWebViewEngineVersion = 2;
inline constexpr char kWebViewEngineFactoryName[] = "orbitCreateWebViewEngine";
using WebViewEngineFactory = WebViewEngine *(*)(int version, WebViewEngineHost *host, QWidget *parent);

} // namespace platform
