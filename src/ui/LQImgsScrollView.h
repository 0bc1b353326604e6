#pragma once

#include "platform/ui/ScrollView.h"

#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace platform {
class ImageView;
}

// An endless banner carousel: three slots re-filled around the current item
// (slot tags 6000 + item index), advancing by itself every `time` seconds,
// wrapping at both ends, swipeable, with dots, reporting taps by index.
// Items are QImages (shown at once) or URL strings (loaded). An owner that
// assigns new items stops the timer first.
class LQImgsScrollView final : public QWidget, public platform::ScrollViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kTagBase = 6000;
    static const QString kPlaceholder; // "londing_talvern_bg"

    explicit LQImgsScrollView(QWidget *parent = nullptr);
    ~LQImgsScrollView() override;

    [[nodiscard]] QVariantList images() const { return m_images; }
    void setImages(const QVariantList &images);
    [[nodiscard]] double time() const { return m_time; }
    void setTime(double seconds) { m_time = seconds; }
    void setTapActionBlock(std::function<void(int index)> block) { m_tapActionBlock = std::move(block); }
    [[nodiscard]] bool isInfiniteScrollVertical() const { return m_vertical; }
    void setInfiniteScrollVertical(bool vertical);

    void startTimer();
    void stopTimer();
    void next();
    void updateContent();

    [[nodiscard]] platform::ScrollView *scrollView() const { return m_scrollView; }
    [[nodiscard]] QTimer *timer() const { return m_timer; }
    [[nodiscard]] QWidget *pageControl() const { return m_pageControl; }
    [[nodiscard]] int currentPage() const { return m_currentPage; }
    [[nodiscard]] int numberOfPages() const { return int(m_images.size()); }
    [[nodiscard]] platform::ImageView *slot(int i) const { return m_slots.value(i); }
    // The item index each slot shows (its tag - 6000).
    [[nodiscard]] QList<int> slotIndexes() const;

    void scrollViewDidScroll(platform::ScrollView *scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView *scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView *scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView *scrollView) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSlots();
    void tapped(platform::ImageView *slot);
    void setCurrentPage(int page);

    platform::ScrollView *const m_scrollView;
    QList<platform::ImageView *> m_slots;
    QWidget *const m_pageControl;
    QPointer<QTimer> m_timer;
    QPointer<QVariantAnimation> m_advance;
    QVariantList m_images;
    double m_time = 2.0;
    std::function<void(int)> m_tapActionBlock;
    bool m_vertical = false;
    int m_currentPage = 0;
};
