/*
 * Runs pull-to-refresh as three states fed by the scroll view. During a drag, pulled() switches
 * between the idle and release texts; released() then starts the refresh or returns to idle. The
 * scroll view adds the header's height to its inset while the state is Refreshing, so beginning
 * and ending a refresh both re-lay the content and, with no drag under way, scroll it to its new
 * resting place.
 */
#include "platform/ui/RefreshHeader.h"

#include "platform/ui/ScrollView.h"

#include <QPainter>

namespace platform {

namespace {
const QString kPullText = QStringLiteral("下拉可以刷新");
const QString kReleaseText = QStringLiteral("松开立即刷新");
const QString kRefreshingText = QStringLiteral("正在刷新数据中...");
} // namespace

RefreshHeader::RefreshHeader(ScrollView *scrollView, std::function<void()> action)
    : RefreshControl(scrollView, scrollView, kPullText, std::move(action))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void RefreshHeader::setState(State state)
{
    m_state = state;
    showStateText(state == State::Idle ? kPullText : state == State::Pulling ? kReleaseText : kRefreshingText);
    update();
}

void RefreshHeader::pulled(qreal distance)
{
    if (m_state == State::Refreshing)
        return;
    // The threshold is inclusive: 53.5 stays Idle, 54 shows the release text.
    setState(distance >= kHeight ? State::Pulling : State::Idle);
}

void RefreshHeader::released(qreal distance)
{
    if (m_state == State::Refreshing)
        return;
    if (distance >= kHeight)
        beginRefreshing();
    else
        setState(State::Idle);
}

void RefreshHeader::beginRefreshing()
{
    if (m_state == State::Refreshing)
        return;
    // The header's room is added to the owner's inset, never written into
    // it (see ScrollView::adjustedContentInset).
    setState(State::Refreshing);
    // Works only after setState(), because adjustedContentInset() asks isRefreshing(). With an
    // owner inset of 20 the content then rests at -74.
    m_scrollView->updateContentGeometry();
    if (!m_scrollView->isDragging())
        m_scrollView->setContentOffset(
            QPointF(m_scrollView->contentOffset().x(), -m_scrollView->adjustedContentInset().top()), true);
    runActionSoon();
}

void RefreshHeader::endRefreshing()
{
    if (m_state != State::Refreshing)
        return;
    // Leaving Refreshing first shrinks the inset, so clamped() below brings an offset of -74 back
    // to -20.
    setState(State::Idle);
    m_scrollView->updateContentGeometry();
    if (!m_scrollView->isDragging())
        m_scrollView->setContentOffset(m_scrollView->clamped(m_scrollView->contentOffset()), true);
}

void RefreshHeader::paintEvent(QPaintEvent *)
{
    if (m_state != State::Refreshing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc(width() / 2.0 - 90, height() / 2.0 - 8, 16, 16);
    // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle.
    painter.drawArc(arc, 0, 270 * 16);
}

} // namespace platform
