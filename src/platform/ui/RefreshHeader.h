#pragma once

#include "platform/ui/RefreshControl.h"

#include <functional>

namespace platform {

class ScrollView;

// Pull-to-refresh header above a scroll view's content.
class RefreshHeader final : public RefreshControl
{
    Q_OBJECT

public:
    enum class State { Idle, Pulling, Refreshing };
    static constexpr int kHeight = 54;

    RefreshHeader(ScrollView *scrollView, std::function<void()> action);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isRefreshing() const override { return m_state == State::Refreshing; }
    // Starts refreshing as a pull would; nothing while already refreshing.
    void beginRefreshing();
    void endRefreshing();
    void setLastUpdatedTimeHidden(bool hidden) { Q_UNUSED(hidden) }

    // The scroll view reports the pull distance and the release.
    void pulled(qreal distance);
    void released(qreal distance);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setState(State state);

    State m_state = State::Idle;
};

} // namespace platform
