#pragma once

#include <functional>

class QObject;

namespace platform {

// Queues `fn` onto the main (GUI) thread's event loop; safe from any thread.
void dispatchMain(std::function<void()> fn);

// Single-shot timer on the main thread. With a context, `fn` is dropped when
// the context is destroyed before the timer fires.
void after(int milliseconds, std::function<void()> fn);
void after(int milliseconds, const QObject *context, std::function<void()> fn);

[[nodiscard]] bool isMainThread();

} // namespace platform
