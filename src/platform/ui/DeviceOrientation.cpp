/*
 * Reads and turns the key window's orientation, keeping no state of its own. Each call looks the
 * window up afresh, so the answers follow whichever window is key at that moment.
 */
#include "platform/ui/DeviceOrientation.h"

#include "platform/ui/PhoneWindow.h"

namespace platform::DeviceOrientation {

namespace {

bool turnTo(InterfaceOrientation orientation)
{
    auto *window = PhoneWindow::keyWindow();
    return window && window->rotateTo(orientation);
}

} // namespace

InterfaceOrientation current()
{
    const auto *window = PhoneWindow::keyWindow();
    return window ? window->interfaceOrientation() : InterfaceOrientation::Portrait;
}

bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

// Without a window current() is portrait, so this goes on to turnTo(), which returns false.
bool enterFullScreen()
{
    // Already sideways counts as full screen, whichever side.
    return isLandscape() ? PhoneWindow::keyWindow() != nullptr : turnTo(InterfaceOrientation::LandscapeRight);
}

bool exitFullScreen()
{
    return turnTo(InterfaceOrientation::Portrait);
}

} // namespace platform::DeviceOrientation
