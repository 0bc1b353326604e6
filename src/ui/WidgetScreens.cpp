/*
 * Hands the screen registry one factory per screen name, each turning a map of arguments into a
 * newly created view controller. The web page and the two class pickers copy the arguments they
 * know into setters; the other screens ignore the map. An absent flag reads as false, because a
 * missing key yields an invalid QVariant.
 */
#include "ui/WidgetScreens.h"

#include "ui/ScreenRegistry.h"
#include "ui/LQNearbyViewController.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/LQStoreViewController.h"
#include "ui/LocationDemoViewController.h"
#include "ui/LQSelectSingleClassViewController.h"
#include "ui/THCWebViewController.h"

#include <QVariantMap>

namespace {

// Arguments: "url", "html" or "contentString"; "title", "showWebTitle",
// "showShareItem"; "isDismiss" when it is presented in a navigation
// controller of its own, which leaving then dismisses.
platform::ViewController *makeWebPage(const QVariantMap &arguments)
{
    // No parent or owner is set here, so the page passes to whoever called the factory.
    auto *page = new THCWebViewController;
    // The action is installed only on request; without "isDismiss" the page keeps its own way of
    // leaving.
    if (arguments.value(QStringLiteral("isDismiss")).toBool())
        page->setDissmissAction([](THCWebViewController *screen) { screen->dismissViewController(true); });
    page->setShowWebTitle(arguments.value(QStringLiteral("showWebTitle")).toBool());
    page->setShowShareItem(arguments.value(QStringLiteral("showShareItem")).toBool());
    // Tested with contains, so that a missing title leaves the page's own default instead of
    // overwriting it with an empty text.
    if (arguments.contains(QStringLiteral("title")))
        page->setTitleMessage(arguments.value(QStringLiteral("title")).toString());
    // Only one source is loaded, in the order url, html, contentString. The test is for the key,
    // not its value: an empty "url" still wins over a filled "html".
    if (arguments.contains(QStringLiteral("url")))
        page->setUrl(arguments.value(QStringLiteral("url")).toString());
    else if (arguments.contains(QStringLiteral("html")))
        page->setHtml(arguments.value(QStringLiteral("html")).toString());
    else if (arguments.contains(QStringLiteral("contentString")))
        page->setContentString(arguments.value(QStringLiteral("contentString")).toString());
    return page;
}

} // namespace

void registerWidgetScreens()
{
    ScreenRegistry::registerScreen(QStringLiteral("THCWebViewController"), makeWebPage);
    ScreenRegistry::registerScreen(QStringLiteral("LocationDemoViewController"),
                                   [](const QVariantMap &) { return new LocationDemoViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQNearbyViewController"),
                                   [](const QVariantMap &) { return new LQNearbyViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQStoreViewController"),
                                   [](const QVariantMap &) { return new LQStoreViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQSelectClassViewController"), [](const QVariantMap &arguments) {
        auto *picker = new LQSelectClassViewController;
        picker->setIsShowFootView(arguments.value(QStringLiteral("isShowFootView")).toBool());
        picker->setIsChoose(arguments.value(QStringLiteral("isChoose")).toBool());
        return picker;
    });
    ScreenRegistry::registerScreen(QStringLiteral("LQSelectSingleClassViewController"),
                                   [](const QVariantMap &arguments) {
                                       auto *picker = new LQSelectSingleClassViewController;
                                       // Without the argument this passes an empty string.
                                       picker->setSelectedClass(arguments.value(QStringLiteral("selectedClass")).toString());
                                       return picker;
                                   });
}
