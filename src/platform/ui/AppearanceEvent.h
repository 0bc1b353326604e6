#pragma once

#include <QEvent>

namespace platform {

// Sent to a screen right after each step of its showing ran (viewWillAppear,
// viewDidAppear and their disappearing twins), so that a helper can follow a
// screen through an event filter instead of a subclass of its own.
class AppearanceEvent final : public QEvent
{
public:
    enum class Step { WillAppear, DidAppear, WillDisappear, DidDisappear };

    [[nodiscard]] static QEvent::Type eventType();

    AppearanceEvent(Step step, bool animated);

    [[nodiscard]] Step step() const { return m_step; }
    [[nodiscard]] bool animated() const { return m_animated; }

private:
    Step m_step;
    bool m_animated;
};

} // namespace platform
