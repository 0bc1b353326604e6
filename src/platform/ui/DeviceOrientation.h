#pragma once

#include "platform/ui/ViewController.h"

namespace platform {

// The phone's orientation as screens read it, and the turn a player asks for
// when it goes full screen. The phone's rotation is the key window's
// (PhoneWindow::rotateTo): turning the device turns the window, the screens
// are laid out again for its new size, and current() reports the new side.
namespace DeviceOrientation {

// The key window's orientation; portrait while there is no window.
[[nodiscard]] InterfaceOrientation current();
[[nodiscard]] bool isLandscape(InterfaceOrientation orientation);
[[nodiscard]] inline bool isLandscape() { return isLandscape(current()); }

// Going full screen turns the key window to landscape; leaving turns it
// back to portrait. False when there is no window or the screen in front
// does not allow the turn (the window then stays as it is).
bool enterFullScreen();
bool exitFullScreen();

} // namespace DeviceOrientation

} // namespace platform
