#pragma once

#include "platform/ui/RefreshControl.h"

#include <functional>

namespace platform {

class ScrollView;

// Load-more footer below a scroll view's content.
class RefreshFooter final : public RefreshControl
{
    Q_OBJECT

public:
    enum class State { Idle, Refreshing, NoMoreData };
    static constexpr int kHeight = 44;

    RefreshFooter(ScrollView *scrollView, std::function<void()> action);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isRefreshing() const override { return m_state == State::Refreshing; }
    // Starts loading; nothing while loading or with no more data.
    void beginRefreshing();
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setState(State state);

    State m_state = State::Idle;
};

} // namespace platform
