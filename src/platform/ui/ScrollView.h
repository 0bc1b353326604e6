#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace platform {

class RefreshFooter;
class RefreshHeader;
class ScrollView;

class ScrollViewDelegate
{
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView *scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView *scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView *scrollView) {}
};

// A phone-style scroll view: the content layer (contentView()) moves under
// a clipping frame; dragging with the mouse (or a touch) scrolls it, with
// rubber banding at the ends and a short glide after a flick. It can carry
// a pull-to-refresh header and a load-more footer.
class ScrollView : public QWidget
{
    Q_OBJECT

public:
    explicit ScrollView(QWidget *parent = nullptr);
    ~ScrollView() override;

    // Children added here scroll; their coordinates are content coordinates.
    [[nodiscard]] QWidget *contentView() const { return m_content; }

    [[nodiscard]] QPointF contentOffset() const { return m_offset; }
    // Where the content comes to rest: the end of a move under way (a
    // scroll to a row, a glide, a bounce), else contentOffset().
    [[nodiscard]] QPointF targetContentOffset() const;
    void setContentOffset(const QPointF &offset, bool animated = false);
    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);
    // The inset the owner sets (the bars the content starts clear of).
    // A scroll view resting at its top stays at its top when it changes.
    [[nodiscard]] QMarginsF contentInset() const { return m_inset; }
    void setContentInset(const QMarginsF &inset);
    // What the content scrolls within: contentInset() plus the refresh
    // header's height while it refreshes. Kept apart so that an owner that
    // resets its inset mid-refresh neither loses the header's room nor has
    // it taken off its own inset when the refresh ends.
    [[nodiscard]] QMarginsF adjustedContentInset() const;
    void scrollRectToVisible(const QRectF &rect, bool animated);

    [[nodiscard]] bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    [[nodiscard]] bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    [[nodiscard]] bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    void setShowsVerticalScrollIndicator(bool shows);
    // Paging: a drag ends on a whole page (the view's width, or its height
    // for content no wider than the view), then scrollViewDidEndDecelerating.
    [[nodiscard]] bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] bool isDecelerating() const;

    // Non-owning; forgotten when the delegate (if a QObject) is destroyed.
    void setScrollDelegate(ScrollViewDelegate *delegate);
    [[nodiscard]] ScrollViewDelegate *scrollDelegate() const;

    // Pull to refresh: `action` runs (from the event loop) whenever the
    // header starts refreshing, by a pull or by beginRefreshing().
    RefreshHeader *setRefreshHeader(std::function<void()> action);
    [[nodiscard]] RefreshHeader *refreshHeader() const;
    void removeRefreshHeader();
    // Load more: `action` runs when the footer comes fully into view after
    // scrolling (or by beginRefreshing()), unless it shows "no more data".
    RefreshFooter *setRefreshFooter(std::function<void()> action);
    [[nodiscard]] RefreshFooter *refreshFooter() const;
    void removeRefreshFooter();

    [[nodiscard]] QPointF minimumContentOffset() const;
    [[nodiscard]] QPointF maximumContentOffset() const;

signals:
    void didScroll();

protected:
    // Subclasses place their visible content for the current offset.
    virtual void layoutContent() {}
    // A tap (press and release without dragging) at a content position.
    virtual void contentTapped(const QPointF &contentPosition) {}
    // A horizontal drag starting at a content position; answer true to take
    // it (swipe actions); then moved/ended get the horizontal distance.
    virtual bool swipeBegan(const QPointF &contentPosition) { return false; }
    virtual void swipeMoved(qreal dx) {}
    virtual void swipeEnded(qreal dx) {}
    // A press anywhere, before it is known to be a tap or a drag.
    virtual void contentPressed(const QPointF &contentPosition) {}

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Content height without the footer (for the footer's place).
    [[nodiscard]] qreal footerTop() const { return m_contentSize.height(); }
    [[nodiscard]] bool isReloading() const { return m_reloading; }
    void setReloading(bool reloading) { m_reloading = reloading; }
    // The footer hides while there is no content to load more of.
    void setRefreshFooterShown(bool shown);

private:
    friend class RefreshHeader;
    friend class RefreshFooter;

    void applyOffset(const QPointF &offset);
    // Moves an offset resting at the old top to the new one, after a change
    // of the adjusted inset's top.
    void keepRestingAtTop(qreal oldTop);
    void updateContentGeometry();
    void placeAccessories();
    QPointF clamped(const QPointF &offset) const;
    void glide(const QPointF &velocity);
    void settleOnPage(const QPointF &velocity);
    void animateTo(const QPointF &target, int durationMs, bool decelerating);
    void stopAnimation();
    void checkFooter();
    void flashIndicator();

    QWidget *const m_content;
    QWidget *const m_indicator;
    QTimer *const m_indicatorTimer;
    QPointer<RefreshHeader> m_header;
    QPointer<RefreshFooter> m_footer;
    WeakDelegate<ScrollViewDelegate> m_delegate;
    QVariantAnimation *m_animation = nullptr;
    bool m_animationDecelerates = false;

    QPointF m_offset;
    QSizeF m_contentSize;
    QMarginsF m_inset;
    bool m_bounces = true;
    bool m_scrollEnabled = true;
    bool m_alwaysBounceVertical = true;
    bool m_showsIndicator = true;
    bool m_reloading = false;
    bool m_paging = false;

    // Drag tracking.
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_swiping = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QPointF m_pressOffset;
    QPointF m_velocity;
    qint64 m_lastMoveMs = 0;
};

} // namespace platform
