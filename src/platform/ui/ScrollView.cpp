/*
 * Scrolls by moving a content widget under a fixed frame. Drags, wheel steps, animations and
 * direct calls all pass through applyOffset(), which moves the content, places the header and
 * footer, lets the subclass lay out and then notifies the delegate and didScroll. A press stops
 * any motion; moving then becomes a swipe or a drag, and the release taps, glides, bounces back or
 * settles on a page. animateTo() keeps one current animation, and clamped() gives the limits,
 * which widen at the top while the header refreshes.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace platform {

namespace {

// Travel in points a press may make on either axis and still count as a tap.
constexpr qreal kDragThreshold = 6;
constexpr int kBounceMs = 300;
constexpr qreal kGlideSeconds = 0.35;
// Set on the motions a finger started (a glide, a bounce, a page settling):
// only those show the indicator, as on a phone; a list that moves by itself
// (a refresh closing, a row scrolled into view) does not.
const char *const kByFinger = "orbitByFinger";

void markByFinger(QObject *animation, bool byFinger = true)
{
    if (animation)
        animation->setProperty(kByFinger, byFinger);
}

// The thin rounded bar that shows where a moving list is.
class ScrollIndicator final : public QWidget
{
public:
    explicit ScrollIndicator(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        painter.drawRoundedRect(rect(), 1, 1);
    }
};

} // namespace

ScrollView::ScrollView(QWidget *parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
    , m_indicator(new ScrollIndicator(this))
    , m_indicatorTimer(new QTimer(this))
{
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    m_indicator->hide();
    m_indicatorTimer->setSingleShot(true);
    m_indicatorTimer->setInterval(600);
    connect(m_indicatorTimer, &QTimer::timeout, m_indicator, &QWidget::hide);
}

ScrollView::~ScrollView()
{
    stopAnimation();
}

void ScrollView::setScrollDelegate(ScrollViewDelegate *delegate)
{
    m_delegate.set(delegate);
}

ScrollViewDelegate *ScrollView::scrollDelegate() const
{
    return m_delegate.get();
}

bool ScrollView::isDecelerating() const
{
    return m_animation && m_animationDecelerates;
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows)
{
    m_showsIndicator = shows;
    if (!shows)
        m_indicator->hide();
}

QMarginsF ScrollView::adjustedContentInset() const
{
    QMarginsF inset = m_inset;
    if (m_header && m_header->isRefreshing())
        inset.setTop(inset.top() + RefreshHeader::kHeight);
    return inset;
}

QPointF ScrollView::minimumContentOffset() const
{
    const QMarginsF inset = adjustedContentInset();
    return {-inset.left(), -inset.top()};
}

QPointF ScrollView::maximumContentOffset() const
{
    const QMarginsF inset = adjustedContentInset();
    const qreal footer = m_footer && m_footer->isVisible() ? RefreshFooter::kHeight : 0;
    // qMax keeps the maximum from falling below the minimum when the content is shorter than the
    // view, as qBound() in clamped() needs. With content 1000 high, a footer of 44, a bottom inset
    // of 20 and a view of 600, maxY is 464.
    const qreal maxX = qMax(-inset.left(), m_contentSize.width() + inset.right() - width());
    const qreal maxY = qMax(-inset.top(), m_contentSize.height() + footer + inset.bottom() - height());
    return {maxX, maxY};
}

QPointF ScrollView::clamped(const QPointF &offset) const
{
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    return {qBound(lo.x(), offset.x(), hi.x()), qBound(lo.y(), offset.y(), hi.y())};
}

void ScrollView::setContentSize(const QSizeF &size)
{
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    updateContentGeometry();
}

void ScrollView::setContentInset(const QMarginsF &inset)
{
    // Read before m_inset changes, since keepRestingAtTop() needs the top the content was resting
    // at.
    const qreal oldTop = adjustedContentInset().top();
    m_inset = inset;
    updateContentGeometry();
    keepRestingAtTop(oldTop);
}

QPointF ScrollView::targetContentOffset() const
{
    return m_animation ? m_animation->endValue().toPointF() : m_offset;
}

void ScrollView::keepRestingAtTop(qreal oldTop)
{
    const qreal newTop = adjustedContentInset().top();
    if (m_dragging || qFuzzyCompare(oldTop + 1, newTop + 1))
        return;
    // Where the content is headed counts: a move to the top may be under way.
    const qreal y = targetContentOffset().y();
    // Half a point of tolerance still counts as resting at the top. When the top inset goes from 0
    // to 64, an offset of 0 moves to -64, while content scrolled to 10 stays put.
    if (y > -oldTop + 0.5)
        return;
    // A move under way is aimed at the old top and would carry the content back there.
    stopAnimation();
    applyOffset(QPointF(m_offset.x(), -newTop));
}

void ScrollView::updateContentGeometry()
{
    const qreal footer = m_footer && m_footer->isVisible() ? RefreshFooter::kHeight : 0;
    // The content is at least as wide as the view, so presses beside narrow content still map into
    // it.
    const int w = int(qMax(m_contentSize.width(), qreal(width())));
    const int h = int(qMax(m_contentSize.height() + footer, qreal(1)));
    m_content->setGeometry(int(-m_offset.x()), int(-m_offset.y()), w, h);
    placeAccessories();
}

void ScrollView::placeAccessories()
{
    if (m_header) {
        // The header is placed in the view's coordinates and has to follow the content's y; the
        // footer below is placed at a content coordinate and needs no offset.
        m_header->setGeometry(0, m_content->y() - RefreshHeader::kHeight, width(), RefreshHeader::kHeight);
        m_header->lower();
    }
    if (m_footer)
        m_footer->setGeometry(0, int(footerTop()), width(), RefreshFooter::kHeight);
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    // The offset is not clamped here, so callers that need it in range clamp it first. A hidden
    // view jumps straight to it, even when animation is asked for.
    stopAnimation();
    if (animated && isVisible())
        animateTo(offset, kBounceMs, false);
    else
        applyOffset(offset);
}

void ScrollView::applyOffset(const QPointF &offset)
{
    // An unchanged offset ends here, with no layout, no notification and no footer check.
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The widget sits on whole pixels while m_offset keeps its fraction, so slow movement is not
    // lost to rounding.
    m_content->move(int(-qRound(offset.x())), int(-qRound(offset.y())));
    placeAccessories();
    layoutContent();
    if (m_showsIndicator && (m_dragging || (m_animation && m_animation->property(kByFinger).toBool())))
        flashIndicator();
    // The delegate or a slot may delete this view, so the guard is tested after both calls before
    // any member is touched.
    QPointer<ScrollView> self(this);
    if (auto *d = scrollDelegate())
        d->scrollViewDidScroll(this);
    if (!self)
        return;
    emit didScroll();
    // Offset changes made during a reload do not start loading more.
    if (self && !m_reloading)
        checkFooter();
}

void ScrollView::flashIndicator()
{
    const qreal total = m_contentSize.height();
    // Also keeps the divisions below from dividing by zero.
    if (total <= height() || height() <= 0) {
        m_indicator->hide();
        return;
    }
    const qreal visible = height() / total;
    // A view of 600 over content of 2400 gives a bar of 150; at offset 900, halfway, it sits at y
    // 225. The bar never gets shorter than 30.
    const int h = qMax(30, int(height() * visible));
    const qreal fraction = qBound(0.0, m_offset.y() / (total - height()), 1.0);
    m_indicator->setGeometry(width() - 5, int(fraction * (height() - h)), 2, h);
    m_indicator->show();
    m_indicator->raise();
    // Restarting the timer on each move keeps the bar up until 600 ms after the last one.
    m_indicatorTimer->start();
}

void ScrollView::checkFooter()
{
    if (!m_footer || !m_footer->isVisible() || m_footer->state() != RefreshFooter::State::Idle)
        return;
    if (m_contentSize.height() <= 0)
        return;
    // Load more once the footer is fully in view.
    const qreal bottom = m_offset.y() + height();
    // With content 1000 high and a view of 600, loading starts from offset 443. The second
    // condition keeps content too short to fill the view from loading while it rests at its top.
    if (bottom >= m_contentSize.height() + RefreshFooter::kHeight - 1 && m_offset.y() > minimumContentOffset().y())
        m_footer->beginRefreshing();
}

void ScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    // Moves vertically by the least needed: in a view of 600 at offset 0, a row from 620 to 660
    // gives offset 60. A rectangle that starts above the view is aligned by its top, even if it
    // also ends below it.
    QPointF target = m_offset;
    if (rect.top() < m_offset.y())
        target.setY(rect.top());
    else if (rect.bottom() > m_offset.y() + height())
        target.setY(rect.bottom() - height());
    setContentOffset(clamped(target), animated);
}

void ScrollView::stopAnimation()
{
    if (!m_animation)
        return;
    auto *animation = m_animation;
    // Cleared before stop(), so the animation's callbacks see that they are no longer current.
    // Deletion is deferred because this can be reached from inside the animation's own
    // valueChanged.
    m_animation = nullptr;
    animation->stop();
    animation->deleteLater();
}

void ScrollView::animateTo(const QPointF &target, int durationMs, bool decelerating)
{
    stopAnimation();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(m_offset);
    animation->setEndValue(target);
    animation->setDuration(durationMs);
    animation->setEasingCurve(decelerating ? QEasingCurve::OutQuad : QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation](const QVariant &value) {
        if (m_animation == animation)
            applyOffset(value.toPointF());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, decelerating] {
        // A motion that was stopped or replaced must not bounce or report on behalf of its
        // successor.
        if (m_animation != animation)
            return;
        m_animation = nullptr;
        animation->deleteLater();
        const QPointF inBounds = clamped(m_offset);
        // A glide may end in the overshoot, and a second motion then brings the content back. It
        // inherits the finger mark, which is still readable because deleteLater() has only queued
        // the deletion.
        if (inBounds != m_offset) {
            animateTo(inBounds, kBounceMs, false);
            markByFinger(m_animation, animation->property(kByFinger).toBool());
            return;
        }
        if (decelerating) {
            if (auto *d = scrollDelegate())
                d->scrollViewDidEndDecelerating(this);
        }
    });
    // Set before start(), which can emit valueChanged at once; the callback ignores any animation
    // but the current one.
    m_animation = animation;
    m_animationDecelerates = decelerating;
    animation->start();
}

// Projects the flick 350 ms ahead and takes 600 ms to get there: at 1.2 points per ms the target
// lies 420 points on, before the limits apply.
void ScrollView::glide(const QPointF &velocity)
{
    // velocity in points per millisecond
    QPointF target = m_offset + velocity * (kGlideSeconds * 1000.0);
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    // Let a flick overshoot a little before it bounces back.
    const qreal slack = m_bounces ? 40 : 0;
    target.setX(qBound(lo.x() - slack, target.x(), hi.x() + slack));
    target.setY(qBound(lo.y() - slack, target.y(), hi.y() + slack));
    // Content no wider than the view stays put sideways, whatever the slack allows.
    if (m_contentSize.width() <= width())
        target.setX(m_offset.x());
    animateTo(target, 600, true);
    markByFinger(m_animation);
}

void ScrollView::settleOnPage(const QPointF &velocity)
{
    const bool sideways = m_contentSize.width() > width();
    const qreal page = sideways ? width() : height();
    if (page <= 0)
        return;
    const qreal position = sideways ? m_offset.x() : m_offset.y();
    const qreal speed = sideways ? velocity.x() : velocity.y();
    qreal index = position / page;
    // A flick turns the page; a slow drag lands on the nearer one.
    index = speed > 0.5 ? std::ceil(index) : speed < -0.5 ? std::floor(index) : std::round(index);
    QPointF target = m_offset;
    if (sideways)
        target.setX(index * page);
    else
        target.setY(index * page);
    // Passed as decelerating so that the delegate hears scrollViewDidEndDecelerating when the page
    // has settled.
    animateTo(clamped(target), kBounceMs, true);
    markByFinger(m_animation);
}

void ScrollView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Catches a moving list under the finger, so the drag starts from where the content is now.
    stopAnimation();
    m_pressed = true;
    m_dragging = false;
    m_swiping = false;
    m_pressPos = event->position();
    m_lastPos = m_pressPos;
    m_pressOffset = m_offset;
    m_velocity = {};
    m_lastMoveMs = qint64(event->timestamp());
    contentPressed(m_content->mapFrom(this, m_pressPos.toPoint()));
}

void ScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF pos = event->position();
    const QPointF delta = pos - m_pressPos;
    if (!m_dragging && !m_swiping) {
        // A swipe has to be clearly sideways: 12 across and 5 down qualifies, 12 across and 9 down
        // does not. It is offered before the drag and even with scrolling disabled; once either
        // begins, it holds until the release.
        if (qAbs(delta.x()) > kDragThreshold && qAbs(delta.x()) > qAbs(delta.y()) * 1.5
            && swipeBegan(m_content->mapFrom(this, m_pressPos.toPoint()))) {
            m_swiping = true;
        } else if (m_scrollEnabled && (qAbs(delta.y()) > kDragThreshold || qAbs(delta.x()) > kDragThreshold)) {
            m_dragging = true;
            if (auto *d = scrollDelegate())
                d->scrollViewWillBeginDragging(this);
        }
    }
    if (m_swiping) {
        swipeMoved(delta.x());
        return;
    }
    if (!m_dragging)
        return;
    // Speeds come from the events' own times, as the finger moved.
    const qint64 now = qint64(event->timestamp());
    // At least 1 ms, since two events can carry the same timestamp and dt is a divisor.
    const qint64 dt = qMax<qint64>(1, now - m_lastMoveMs);
    const QPointF step = pos - m_lastPos;
    // Weights the newest step at 0.7 to smooth out jitter. The sign is turned because the offset
    // grows as the finger moves up: 16 points up in 16 ms after a standstill gives 0.7.
    m_velocity = m_velocity * 0.3 + (-step / qreal(dt)) * 0.7;
    m_lastPos = pos;
    m_lastMoveMs = now;

    // Measured from the press rather than added up step by step, so the rubber band's halving does
    // not build up over the drag.
    QPointF target = m_pressOffset - delta;
    if (m_contentSize.width() <= width())
        target.setX(m_offset.x());
    if (!m_alwaysBounceVertical && m_contentSize.height() <= height())
        target.setY(m_offset.y());
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    // Rubber band: beyond the ends the content follows at half speed.
    if (target.y() < lo.y())
        target.setY(m_bounces ? lo.y() - (lo.y() - target.y()) / 2 : lo.y());
    else if (target.y() > hi.y())
        target.setY(m_bounces ? hi.y() + (target.y() - hi.y()) / 2 : hi.y());
    if (target.x() < lo.x())
        target.setX(lo.x());
    else if (target.x() > hi.x())
        target.setX(hi.x());
    applyOffset(target);
    // The distance is taken after the rubber band, so from the top the header's 54 points need 108
    // points of finger travel. With bouncing off it stays 0.
    if (m_header)
        m_header->pulled(lo.y() - m_offset.y());
}

void ScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_swiping) {
        m_swiping = false;
        swipeEnded(event->position().x() - m_pressPos.x());
        return;
    }
    if (!m_dragging) {
        // Mapped to content coordinates, in which the footer's geometry is set, so a tap on the
        // footer can start loading.
        const QPointF contentPos = m_content->mapFrom(this, event->position().toPoint());
        if (m_footer && m_footer->isVisible() && m_footer->geometry().contains(contentPos.toPoint()))
            m_footer->beginRefreshing();
        else
            contentTapped(contentPos);
        return;
    }
    // Cleared before released(), because the header scrolls the content itself only when no drag
    // is under way.
    m_dragging = false;
    if (qint64(event->timestamp()) - m_lastMoveMs > 100)
        m_velocity = {}; // the finger rested before it lifted
    const QPointF lo = minimumContentOffset();
    // Comes before the bounds check: a refresh started here adds 54 to the top inset, so with no
    // other inset a pull to -60 bounces back to -54 and not to 0.
    if (m_header)
        m_header->released(lo.y() - m_offset.y());
    const bool outOfBounds = clamped(m_offset) != m_offset;
    const bool glides = !outOfBounds && (qAbs(m_velocity.y()) > 0.2 || qAbs(m_velocity.x()) > 0.2);
    if (m_paging) {
        if (auto *d = scrollDelegate())
            d->scrollViewDidEndDragging(this, true);
        // Needs no bounds check of its own, as settleOnPage() clamps its target.
        settleOnPage(m_velocity);
        return;
    }
    if (auto *d = scrollDelegate())
        d->scrollViewDidEndDragging(this, glides);
    if (outOfBounds) {
        animateTo(clamped(m_offset), kBounceMs, false);
        markByFinger(m_animation);
    } else if (glides)
        glide(m_velocity);
    else
        checkFooter();
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are used when the device gives them. Otherwise angles come in eighths of a
    // degree, so a usual notch of 120 is 15 degrees and scrolls 30 points.
    const QPointF step = !pixels.isNull() ? QPointF(pixels) : QPointF(event->angleDelta()) / 8.0 * 2.0;
    stopAnimation();
    applyOffset(clamped(m_offset - QPointF(step.x(), step.y())));
    // A wheel step is neither a drag nor a marked animation, so applyOffset() does not show the
    // bar for it.
    if (m_showsIndicator)
        flashIndicator();
    event->accept();
}

void ScrollView::resizeEvent(QResizeEvent *)
{
    updateContentGeometry();
    const QPointF inBounds = clamped(m_offset);
    if (inBounds != m_offset && !m_header)
        applyOffset(inBounds);
    // Runs even if the offset stayed the same, since a new size changes which content is visible.
    layoutContent();
}

RefreshHeader *ScrollView::refreshHeader() const
{
    return m_header;
}

RefreshFooter *ScrollView::refreshFooter() const
{
    return m_footer;
}

RefreshHeader *ScrollView::setRefreshHeader(std::function<void()> action)
{
    removeRefreshHeader();
    m_header = new RefreshHeader(this, std::move(action));
    m_header->show();
    placeAccessories();
    return m_header;
}

void ScrollView::removeRefreshHeader()
{
    if (!m_header)
        return;
    // Ended while m_header is still set, so the content scrolls back out of the header's room
    // before the header goes.
    if (m_header->isRefreshing())
        m_header->endRefreshing();
    m_header->hide();
    m_header->deleteLater();
    m_header = nullptr;
}

RefreshFooter *ScrollView::setRefreshFooter(std::function<void()> action)
{
    removeRefreshFooter();
    m_footer = new RefreshFooter(this, std::move(action));
    m_footer->show();
    updateContentGeometry();
    return m_footer;
}

void ScrollView::setRefreshFooterShown(bool shown)
{
    if (!m_footer || m_footer->isVisible() == shown)
        return;
    // Visibility decides whether the footer's 44 points count in the content height and the scroll
    // range, so the geometry is worked out again.
    m_footer->setVisible(shown);
    updateContentGeometry();
}

void ScrollView::removeRefreshFooter()
{
    if (!m_footer)
        return;
    m_footer->hide();
    m_footer->deleteLater();
    // Cleared before the update, so the footer's height is left out although its deletion is still
    // pending.
    m_footer = nullptr;
    updateContentGeometry();
}

} // namespace platform
