#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace platform {
class BarButtonItem;
class NavigationController;
class ProgressHUD;
} // namespace platform

// The look every base screen shares: the green bar, white titles, the back
// item and the short text toast.
namespace ScreenLook {

// Red 0.3, green 0.5, blue 0.17.
[[nodiscard]] QColor barTint();

// Translucent green bar with white items; with `shadowLine` the bar's
// shadow becomes a 1-point black line as wide as the screen.
void styleNavigationBar(platform::NavigationController *navigation, bool shadowLine = false);

// A white label in system font 18, sized to fit.
[[nodiscard]] QLabel *titleLabel(const QString &text, QWidget *parent = nullptr);

// A back item: image "bar_back" (pressed at alpha 0.5) and, when given, the
// title in white. fontSize 0 keeps the button's default font.
[[nodiscard]] platform::BarButtonItem *backItem(const QString &title, int fontSize, std::function<void()> action);

// The 1.5-second text toast over `view` (font 15, margin 10, corner 5,
// black at alpha 0.7, not taking touches).
platform::ProgressHUD *showToast(QWidget *view, const QString &text);

// Makes the window portrait again when a portrait-only screen appears.
void returnToPortrait();

} // namespace ScreenLook
