#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace platform {

class ScrollView;

// Pull-to-refresh header above a scroll view's content.
class RefreshHeader final : public QWidget
{
    Q_OBJECT

public:
    enum class State { Idle, Pulling, Refreshing };
    static constexpr int kHeight = 54;

    RefreshHeader(ScrollView *scrollView, std::function<void()> action);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isRefreshing() const { return m_state == State::Refreshing; }
    // Starts refreshing as a pull would; nothing while already refreshing.
    void beginRefreshing();
    void endRefreshing();
    void setLastUpdatedTimeHidden(bool hidden) { Q_UNUSED(hidden) }
    [[nodiscard]] QString stateText() const;

    // The scroll view reports the pull distance and the release.
    void pulled(qreal distance);
    void released(qreal distance);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setState(State state);

    ScrollView *const m_scrollView;
    QLabel *const m_label;
    std::function<void()> m_action;
    State m_state = State::Idle;
};

} // namespace platform
