/*
 * Answers screen size and font queries from the platform layer, looking up the key window anew on
 * each call.
 */
#include "ui/UIScreenBounds.h"

#include "platform/ui/PhoneWindow.h"
#include "platform/ui/PixelFont.h"

namespace UIScreenBounds {

QSize size()
{
    if (auto *window = platform::PhoneWindow::keyWindow())
        return window->size();
    return platform::PhoneWindow::kDefaultSize;
}

QFont systemFont(int pixels, bool bold)
{
    return platform::pixelFont(pixels, bold);
}

} // namespace UIScreenBounds
