/*
 * Chooses the widget that covering views are placed on, and keeps marked overlays above its other
 * children by means of a dynamic property set on each overlay.
 */
#include "platform/ui/Overlay.h"

#include "platform/ui/PhoneWindow.h"

#include <QApplication>
#include <QWidget>

namespace platform::overlay {

namespace {
constexpr char kOverlayProperty[] = "platform.overlay";
}

QWidget *host()
{
    // The key window is taken even while it is hidden.
    if (auto *window = PhoneWindow::keyWindow())
        return window;
    if (auto *active = QApplication::activeWindow())
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (auto *widget : windows) {
        // Overlays that are windows themselves are passed over, so one never hosts another here.
        if (widget->isVisible() && !widget->property(kOverlayProperty).toBool())
            return widget;
    }
    return nullptr;
}

void mark(QWidget *overlay)
{
    overlay->setProperty(kOverlayProperty, true);
}

void raiseAll(QWidget *host)
{
    if (!host)
        return;
    // raise() only reorders siblings, so deeper descendants are left out.
    const auto children = host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto *child : children) {
        if (child->property(kOverlayProperty).toBool() && child->isVisible())
            child->raise();
    }
}

} // namespace platform::overlay
