#pragma once

class QWidget;

namespace platform::overlay {

// The widget that alerts, sheets, HUDs and presented screens cover: the key
// phone window, else the active window, else any visible top-level window.
// Null when no window is shown at all.
[[nodiscard]] QWidget *host();

// Overlays (alerts, sheets, HUDs) stay above presented screens.
void mark(QWidget *overlay);
void raiseAll(QWidget *host);

} // namespace platform::overlay
