/*
 * Opens screens over the tab bar. Both public presenters get a controller from ScreenRegistry,
 * mark it as dismissible and pass it to present(), which wraps it in a navigation controller. The
 * local web page class is what the registry builds under kWebPageClass when
 * registerFallbackWebPage() found that name free.
 */
#include "app/ShellPresenter.h"

#include "app/AppDelegate.h"
#include "ui/ScreenRegistry.h"
#include "app/TabbarViewController.h"
#include "platform/ui/WebView.h"
#include "ui/CommonViewController.h"
#include "ui/LQNavigationController.h"

#include <QVBoxLayout>

namespace {

// A page of the web for the shell's pushes and adverts: http(s) only.
class ShellWebPageViewController final : public CommonViewController
{
public:
    ShellWebPageViewController(const QString &title, const QUrl &url)
        : m_pageTitle(title)
        , m_url(url)
    {
        setIsDismiss(true);
    }

protected:
    void viewDidLoad() override
    {
        CommonViewController::viewDidLoad();
        setTitleMessage(m_pageTitle);
        setShowLeft(true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, topLayoutGuide(), 0, 0);
        m_web = new platform::WebView(this);
        layout->addWidget(m_web);
        // QUrl lowercases the scheme when parsing, so "HTTPS" passes too. For any other scheme, or
        // an empty URL, the page still opens with its title but loads nothing.
        if (m_url.scheme() == QLatin1String("http") || m_url.scheme() == QLatin1String("https"))
            m_web->loadRequest(m_url);
    }
    void viewLayoutGuidesChanged() override
    {
        // The layout is created in viewDidLoad(), so a guide change before that finds none;
        // viewDidLoad() then reads the current guide itself.
        if (auto *box = layout())
            box->setContentsMargins(0, topLayoutGuide(), 0, 0);
    }

private:
    const QString m_pageTitle;
    const QUrl m_url;
    platform::WebView *m_web = nullptr;
};

// Takes over `screen`: without an app delegate it is deleted here and `presented` is never called,
// so callers must not touch it afterwards.
void present(platform::ViewController *screen, std::function<void()> presented)
{
    auto *delegate = AppDelegate::shared();
    if (!delegate) {
        delete screen;
        return;
    }
    auto *nav = new LQNavigationController(screen);
    delegate->mainViewController()->presentViewController(nav, true, std::move(presented));
}

} // namespace

void ShellPresenter::presentWebPage(const QString &title, const QUrl &url, std::function<void()> presented)
{
    auto *screen = ScreenRegistry::make(kWebPageClass,
                                        {{QStringLiteral("url"), url},
                                         {QStringLiteral("title"), title},
                                         {QStringLiteral("isDismiss"), true}},
                                        title);
    // The cast gives null for a registered screen that is not a CommonViewController; such a
    // screen has only the "isDismiss" argument to go by.
    if (auto *common = qobject_cast<CommonViewController *>(screen))
        common->setIsDismiss(true);
    present(screen, std::move(presented));
}

void ShellPresenter::presentScreen(const QString &className, const QString &title, QVariantMap arguments)
{
    // Replaces any "isDismiss" the caller put in; `arguments` is a copy, so the caller's own map
    // stays unchanged.
    arguments.insert(QStringLiteral("isDismiss"), true);
    auto *screen = ScreenRegistry::make(className, arguments, title);
    screen->setHidesBottomBarWhenPushed(true);
    if (auto *common = qobject_cast<CommonViewController *>(screen))
        common->setIsDismiss(true);
    present(screen, {});
}

void ShellPresenter::registerFallbackWebPage()
{
    if (ScreenRegistry::hasScreen(kWebPageClass))
        return;
    ScreenRegistry::registerScreen(kWebPageClass, [](const QVariantMap &arguments) -> platform::ViewController * {
        // The keys must match those presentWebPage() fills in; a missing one yields an empty title
        // or URL.
        return new ShellWebPageViewController(arguments.value(QStringLiteral("title")).toString(),
                                              arguments.value(QStringLiteral("url")).toUrl());
    });
}
