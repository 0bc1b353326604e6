/*
 * Moves the load-more footer between idle, refreshing and no more data, changing the text with
 * each state. Starting queues the action, and the screen then ends the refresh in one of two ways.
 */
#include "platform/ui/RefreshFooter.h"

#include "platform/ui/ScrollView.h"

#include <QMouseEvent>

namespace platform {

namespace {
const QString kIdleText = QStringLiteral("点击或上拉加载更多");
const QString kLoadingMoreText = QStringLiteral("正在加载更多的数据...");
const QString kNoMoreText = QStringLiteral("已经全部加载完毕");
} // namespace

RefreshFooter::RefreshFooter(ScrollView *scrollView, std::function<void()> action)
    : RefreshControl(scrollView->contentView(), scrollView, kIdleText, std::move(action))
{
}

void RefreshFooter::setState(State state)
{
    m_state = state;
    showStateText(state == State::Idle ? kIdleText : state == State::Refreshing ? kLoadingMoreText : kNoMoreText);
}

void RefreshFooter::beginRefreshing()
{
    // Repeated calls during a load, or after the last page, do not run the action again.
    if (m_state != State::Idle)
        return;
    setState(State::Refreshing);
    runActionSoon();
}

void RefreshFooter::endRefreshing()
{
    // A footer already set to no more data keeps that state.
    if (m_state == State::Refreshing)
        setState(State::Idle);
}

void RefreshFooter::endRefreshingWithNoMoreData()
{
    setState(State::NoMoreData);
}

void RefreshFooter::resetNoMoreData()
{
    if (m_state == State::NoMoreData)
        setState(State::Idle);
}

void RefreshFooter::mousePressEvent(QMouseEvent *event)
{
    // An ignored mouse event goes on to the parent widget, so presses on the footer are not
    // swallowed here.
    event->ignore();
}

void RefreshFooter::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

} // namespace platform
