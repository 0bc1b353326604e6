#pragma once

#include "platform/ui/AppearanceEvent.h"

#include <QString>

#include <functional>

namespace platform {
class TableView;
class ViewController;
} // namespace platform

// What screens do as they are shown and hidden, kept in one place: each
// helper follows the screen from now on, for as long as it lives, and runs
// after the screen's own viewWillAppear (or the like) of that step.
namespace ScreenShowing {

using Step = platform::AppearanceEvent::Step;

// Runs `action` (told whether the step is animated) at every `step`; actions
// of one screen run in the order they were added.
void on(platform::ViewController *screen, Step step, std::function<void(bool animated)> action);

enum class From { WillAppear, DidAppear };
// The usage log counts `screen` as the page `name` from the moment it will
// appear (or has appeared) until it will disappear (or has).
void logPageView(platform::ViewController *screen, const QString &name, From from = From::DidAppear);

// For screens that draw their own top: the navigation bar hides as the
// screen will appear and comes back as it will disappear.
void hideNavigationBar(platform::ViewController *screen);

} // namespace ScreenShowing
