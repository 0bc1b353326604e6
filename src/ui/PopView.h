#pragma once

#include "platform/ui/TableView.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <QPushButton>
class QVariantAnimation;

// A drop-down list in a light grey box whose 10-point arrow points at
// `showPoint` (key-window coordinates), over a dimmed screen. It grows out
// of the arrow's tip, reports the chosen row through the block and shrinks
// back. Openers keep no reference: the holder button keeps it until it goes.
class PopView final : public QWidget, public platform::TableViewDataSource, public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 40;
    static constexpr int kArrowHeight = 10;
    static constexpr int kTableTop = 12;
    static constexpr int kRightLimit = 315;

    PopView(const QPointF &point, const QStringList &titles, const QStringList &images = {});
    ~PopView() override;

    [[nodiscard]] QPointF showPoint() const { return m_showPoint; }
    [[nodiscard]] QStringList titleArray() const { return m_titleArray; }
    [[nodiscard]] QStringList imageArray() const { return m_imageArray; }
    void setSelectRowAtIndex(std::function<void(int index)> block) { m_selectRowAtIndex = std::move(block); }
    [[nodiscard]] QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    [[nodiscard]] platform::TableView *tableView();
    [[nodiscard]] QPushButton *handerView() const { return m_handerView; }

    // The box's frame by the rules of width, height and clamping.
    [[nodiscard]] QRectF getViewFrame() const;
    [[nodiscard]] bool usesImages() const;

    void show();
    // A tap outside the box: the dimming goes, the box shrinks away.
    void dismiss();
    void dismiss(bool animated);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyScale(qreal scale, qreal alpha);
    void animate(qreal fromScale, qreal toScale, qreal fromAlpha, qreal toAlpha, int ms,
                 std::function<void()> done);

    QPointF m_showPoint;
    QStringList m_titleArray;
    QStringList m_imageArray;
    std::function<void(int)> m_selectRowAtIndex;
    QColor m_borderColor{200, 199, 204};
    platform::TableView *m_tableView = nullptr;
    QPointer<QPushButton> m_handerView;
    QPointer<QVariantAnimation> m_animation;
    QRectF m_frame;
    qreal m_alpha = 1;
    bool m_dismissing = false;
};
