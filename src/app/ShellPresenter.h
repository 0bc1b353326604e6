#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace platform {
class ViewController;
} // namespace platform

// How the shell opens screens over the tab bar: wrapped in a new
// LQNavigationController and presented, animated, from the delegate's
// mainViewController.
namespace ShellPresenter {

// The web page screen ("THCWebViewController" in the registry) for `url`
// with `title`; its close item dismisses the navigation controller.
void presentWebPage(const QString &title, const QUrl &url, std::function<void()> presented = {});

// A screen of the registry by class name, with "isDismiss" set so that its
// back item dismisses; hidden bottom bar.
void presentScreen(const QString &className, const QString &title, QVariantMap arguments = {});

inline const QString kWebPageClass = QStringLiteral("THCWebViewController");

// The shell's own web page screen, registered under kWebPageClass when no
// feature registered one.
void registerFallbackWebPage();

} // namespace ShellPresenter
