/*
 * Shows a list of pictures through three slots laid end to end, the middle one resting on the
 * current item. A drag or a timed advance moves the content offset, scrollViewDidScroll() reads
 * the nearest slot's tag as the new page, and updateContent() refills the slots around that page
 * and puts the offset back on the middle. The tags are the link between slots and items:
 * updateContent() writes them, paging and taps read them. Layout also ends in updateContent(),
 * since the resting offset depends on the view size.
 */
#include "ui/LQImgsScrollView.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QPainter>
#include <QUrl>
#include <QVariantAnimation>

#include <cmath>

const QString LQImgsScrollView::kPlaceholder = QStringLiteral("londing_talvern_bg");

namespace {

// Well below the default interval of two seconds, so at that setting an advance ends before the
// next tick.
constexpr int kAdvanceMs = 300;

// Taps on the pictures come through the scroll view, which keeps drags.
class CarouselScrollView final : public platform::ScrollView
{
public:
    using platform::ScrollView::ScrollView;
    // May stay unset; contentTapped() then drops the tap.
    std::function<void(const QPointF &)> tapped;

protected:
    void contentTapped(const QPointF &position) override
    {
        if (tapped)
            tapped(position);
    }
};

// The dots under the pictures.
class PageDots final : public QWidget
{
public:
    using QWidget::QWidget;
    int pages = 0;
    int current = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (pages <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal step = 14;
        // Centres the row on the widget: with 3 pages and a width of 80 the dots sit at x = 26, 40
        // and 54.
        qreal x = width() / 2.0 - step * (pages - 1) / 2.0;
        for (int i = 0; i < pages; ++i, x += step) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(i == current ? QColor(Qt::white) : QColor(255, 255, 255, 110));
            painter.drawEllipse(QPointF(x, height() / 2.0), 3.5, 3.5);
        }
    }
};

} // namespace

LQImgsScrollView::LQImgsScrollView(QWidget *parent)
    : QWidget(parent)
    , m_scrollView(new CarouselScrollView(this))
    , m_pageControl(new PageDots(this))
{
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setBounces(false);
    m_scrollView->setAlwaysBounceVertical(false);
    m_scrollView->setScrollDelegate(this);
    for (int i = 0; i < 3; ++i) {
        auto *slot = new platform::ImageView(m_scrollView->contentView());
        slot->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        // The slots let mouse events through to the content below, so that they never take a drag
        // or tap from the scroll view.
        slot->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_slots.append(slot);
    }
    // The cast holds because the constructor itself made this scroll view. Slot rectangles lie
    // side by side without overlapping, so a tap matches one slot at most.
    static_cast<CarouselScrollView *>(m_scrollView)->tapped = [this](const QPointF &position) {
        for (auto *slot : std::as_const(m_slots)) {
            if (slot->geometry().contains(position.toPoint()))
                tapped(slot);
        }
    };
    m_pageControl->raise();
}

LQImgsScrollView::~LQImgsScrollView() = default;

void LQImgsScrollView::setInfiniteScrollVertical(bool vertical)
{
    m_vertical = vertical;
    layoutSlots();
}

void LQImgsScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSlots();
}

// Slots and content size follow the view size. At a width of 320 the horizontal slots start at 0,
// 320 and 640 in a content 960 wide, and the resting offset is 320.
void LQImgsScrollView::layoutSlots()
{
    m_scrollView->setGeometry(rect());
    const int w = m_scrollView->width();
    const int h = m_scrollView->height();
    // The cross direction is as large as the view: the slots are shown
    // within the content, and there is nothing to scroll that way.
    m_scrollView->setContentSize(m_vertical ? QSizeF(w, 3 * h) : QSizeF(3 * w, h));
    for (int i = 0; i < 3; ++i)
        m_slots[i]->setGeometry(m_vertical ? QRect(0, i * h, w, h) : QRect(i * w, 0, w, h));
    m_pageControl->setGeometry((w - 80) / 2, h - 20, 80, 20);
    updateContent();
}

QList<int> LQImgsScrollView::slotIndexes() const
{
    QList<int> indexes;
    for (auto *slot : m_slots)
        indexes.append(slot->tag() - kTagBase);
    return indexes;
}

// Changes only the number and the dots, not the slots, so it can run in the middle of a scroll
// without swapping a picture in view.
void LQImgsScrollView::setCurrentPage(int page)
{
    m_currentPage = page;
    auto *dots = static_cast<PageDots *>(m_pageControl);
    dots->current = page;
    dots->update();
}

void LQImgsScrollView::setImages(const QVariantList &images)
{
    m_images = images;
    auto *dots = static_cast<PageDots *>(m_pageControl);
    dots->pages = int(images.size());
    // Must come before updateContent(), which fills around the current page: an old page 4 with 2
    // new items would put item 0 into all three slots.
    setCurrentPage(0);
    updateContent();
    const bool several = images.size() > 1;
    m_scrollView->setScrollEnabled(several);
    m_pageControl->setVisible(several);
    if (several)
        startTimer();
}

void LQImgsScrollView::updateContent()
{
    const int n = int(m_images.size());
    if (n > 0) {
        for (int i = 0; i < 3; ++i) {
            // Neighbours wrap round: with 5 items, page 0 gives the slots 4, 0, 1 and page 4 gives
            // 3, 4, 0. A single item fills all three.
            int index = m_currentPage + i - 1;
            if (index < 0)
                index = n - 1;
            else if (index >= n)
                index = 0;
            auto *slot = m_slots[i];
            slot->setTag(kTagBase + index);
            const QVariant item = m_images.at(index);
            if (item.canConvert<QImage>() && item.typeId() == QMetaType::QImage)
                slot->setImage(item.value<QImage>());
            else if (item.typeId() == QMetaType::QString)
                slot->setImageWithURL(QUrl(item.toString()), platform::imageNamed(kPlaceholder));
        }
    }
    // The tags have to be written before the offset moves. A scroll callback caused by this jump
    // then finds the middle slot already tagged with the current page and leaves the page as it
    // is.
    const QPointF middle = m_vertical ? QPointF(0, m_scrollView->height()) : QPointF(m_scrollView->width(), 0);
    m_scrollView->setContentOffset(middle);
}

void LQImgsScrollView::scrollViewDidScroll(platform::ScrollView *)
{
    // Without items the slots have no valid tags to derive a page from. This also covers a
    // callback during construction, when the delegate is set but the slots are not yet made.
    if (m_images.isEmpty())
        return;
    const QPointF offset = m_scrollView->contentOffset();
    int nearest = 0;
    // Negative means no distance taken yet. At a width of 320 and an offset of 500 the distances
    // are 500, 180 and 140, so slot 2 wins; on a tie the earlier slot stays.
    qreal best = -1;
    for (int i = 0; i < 3; ++i) {
        const QPoint origin = m_slots[i]->pos();
        const qreal d = m_vertical ? std::abs(origin.y() - offset.y()) : std::abs(origin.x() - offset.x());
        if (best < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    setCurrentPage(m_slots[nearest]->tag() - kTagBase);
}

void LQImgsScrollView::scrollViewWillBeginDragging(platform::ScrollView *)
{
    stopTimer();
}

void LQImgsScrollView::scrollViewDidEndDragging(platform::ScrollView *, bool)
{
    startTimer();
}

// Refilling waits until the movement has settled: the middle slot then takes over the item just
// scrolled to, and the jump back shows the same picture.
void LQImgsScrollView::scrollViewDidEndDecelerating(platform::ScrollView *)
{
    updateContent();
}

void LQImgsScrollView::startTimer()
{
    stopTimer();
    auto *timer = new QTimer(this);
    // The interval is read here, so a new time takes effect at the next start; 2.0 seconds becomes
    // 2000 ms.
    timer->setInterval(int(std::lround(m_time * 1000)));
    connect(timer, &QTimer::timeout, this, [this] { next(); });
    timer->start();
    m_timer = timer;
}

void LQImgsScrollView::stopTimer()
{
    if (m_timer) {
        m_timer->stop();
        // Deferred deletion keeps the timer object valid if the stop is called from its own
        // timeout.
        m_timer->deleteLater();
    }
    m_timer = nullptr;
}

// Slides from the present offset to the third slot. The page itself changes through
// scrollViewDidScroll() on the way, and the finished handler then recentres around it.
void LQImgsScrollView::next()
{
    if (m_advance)
        m_advance->stop();
    const QPointF from = m_scrollView->contentOffset();
    const QPointF to = m_vertical ? QPointF(0, 2.0 * m_scrollView->height()) : QPointF(2.0 * m_scrollView->width(), 0);
    auto *animation = new QVariantAnimation(this);
    m_advance = animation;
    animation->setDuration(kAdvanceMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &value) {
        m_scrollView->setContentOffset(from + (to - from) * value.toReal());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        animation->deleteLater();
        updateContent();
    });
    animation->start();
}

void LQImgsScrollView::tapped(platform::ImageView *slot)
{
    // Tags start at the base, so 6002 reports item 2, and a tag below it is no item.
    if (slot->tag() >= kTagBase && m_tapActionBlock)
        m_tapActionBlock(slot->tag() - kTagBase);
}
