#pragma once

#include <functional>

class QWidget;

namespace platform {

// Runs `fn` on the main thread once `window` has painted its first frame, or
// after `latestMs` if no frame comes (a window never shown, a platform that
// never exposes it), whichever is first; at once (queued) when the window has
// painted before. `fn` is dropped when the window goes first. For start-up
// work the first screen does not need: the teacher sees the screen sooner,
// and the work runs a frame later.
void afterFirstFrame(QWidget *window, std::function<void()> fn, int latestMs = 200);

} // namespace platform
