#include "ui/UIScreenBounds.h"

#include "platform/ui/PhoneWindow.h"

namespace UIScreenBounds {

QSize size()
{
    if (auto *window = platform::PhoneWindow::keyWindow())
        return window->size();
    return platform::PhoneWindow::kDefaultSize;
}

QFont systemFont(int pixels, bool bold)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace UIScreenBounds
