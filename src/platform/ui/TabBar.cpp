/*
 * Draws a row of equal cells, one per item, and reports which cell was tapped. It holds the items
 * by weak pointers and repaints whenever one of them emits changed(). Painting and hit testing
 * both take their cells from itemRect, so what is seen and what is tapped agree. A tap changes
 * nothing here by itself: the selection moves when setSelectedItem is called.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/TabBarItem.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

namespace {
constexpr int kImageSide = 30;
}

TabBar::TabBar(QWidget *parent)
    : QWidget(parent)
{
    m_titleFont.setPixelSize(10);
    setFixedHeight(kHeight);
}

void TabBar::setItems(const QList<TabBarItem *> &items)
{
    // Items that stay in the new list are disconnected as well and connected again below, so no
    // item ends up with two connections. A destroyed item has left a null pointer here and is
    // skipped.
    for (const auto &old : std::as_const(m_items)) {
        if (old)
            disconnect(old, nullptr, this, nullptr);
    }
    m_items.clear();
    for (auto *item : items) {
        m_items.append(item);
        connect(item, &TabBarItem::changed, this, qOverload<>(&QWidget::update));
    }
    update();
}

QList<TabBarItem *> TabBar::items() const
{
    // The list keeps its length and order, so an item destroyed since setItems shows up as a null
    // entry.
    QList<TabBarItem *> result;
    for (const auto &item : m_items)
        result.append(item.data());
    return result;
}

TabBarItem *TabBar::selectedItem() const
{
    return m_selected;
}

void TabBar::setSelectedItem(TabBarItem *item)
{
    m_selected = item;
    update();
}

void TabBar::setTitleColors(const QColor &normal, const QColor &selected)
{
    m_normalColor = normal;
    m_selectedColor = selected;
    update();
}

void TabBar::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    update();
}

void TabBar::setBackgroundImage(const QImage &image)
{
    m_backgroundImage = image;
    update();
}

void TabBar::setBarTintColor(const QColor &color)
{
    m_barTintColor = color;
    update();
}

void TabBar::setShadowImage(const std::optional<QImage> &image)
{
    m_shadowImage = image;
    update();
}

QRect TabBar::itemRect(int index) const
{
    // Counting at least one item avoids a division by zero in an empty bar. The last cell takes
    // the rounding remainder: 320 wide with 3 items gives 106, 106 and 108.
    const int count = qMax(1, int(m_items.size()));
    const int w = width() / count;
    return {index * w, 0, index == count - 1 ? width() - index * w : w, height()};
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    // An ignored press would go on to the parent widget, and the release with it, so
    // mouseReleaseEvent would not see the tap.
    event->accept();
}

void TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The place of the release alone picks the item; a release outside the bar matches no cell.
    for (int i = 0; i < m_items.size(); ++i) {
        if (itemRect(i).contains(event->position().toPoint()) && m_items.at(i)) {
            emit itemTapped(m_items.at(i));
            return;
        }
    }
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_backgroundImage.isNull())
        painter.drawImage(rect(), m_backgroundImage);
    else
        painter.fillRect(rect(), m_barTintColor);
    if (!m_shadowImage)
        painter.fillRect(QRectF(0, 0, width(), 0.5), QColor(0, 0, 0, 77));
    else if (!m_shadowImage->isNull())
        painter.drawImage(QRectF(0, 0, width(), m_shadowImage->height() / m_shadowImage->devicePixelRatio()),
                          *m_shadowImage);

    for (int i = 0; i < m_items.size(); ++i) {
        auto *item = m_items.at(i).data();
        // A destroyed item leaves its cell blank and the others where they are. Skipping it also
        // keeps a null item from comparing equal to an unset selection.
        if (!item)
            continue;
        const QRect cell = itemRect(i);
        const bool selected = item == m_selected;
        QImage image = selected && !item->selectedImage().isNull() ? item->selectedImage() : item->image();
        const QMargins insets = item->imageInsets();
        if (!image.isNull()) {
            QSizeF size = image.deviceIndependentSize();
            // Larger pictures shrink to fit 30 x 30 in their own proportions, so 60 x 40 becomes
            // 30 x 20; smaller ones keep their size.
            if (size.width() > kImageSide || size.height() > kImageSide)
                size.scale(kImageSide, kImageSide, Qt::KeepAspectRatio);
            QRectF target(cell.center().x() - size.width() / 2.0, 5 + (kImageSide - size.height()) / 2.0,
                          size.width(), size.height());
            // Opposite insets move the picture without resizing it: top 6 and bottom -6 shift it
            // down by 6.
            target.adjust(insets.left(), insets.top(), -insets.right(), -insets.bottom());
            painter.drawImage(target, image);
        }
        if (!item->title().isEmpty()) {
            painter.setFont(m_titleFont);
            painter.setPen(selected ? m_selectedColor : m_normalColor);
            const QPointF offset = item->titlePositionAdjustment();
            const QRectF textRect(cell.x() + offset.x(), kHeight - 16 + offset.y(), cell.width(), 14);
            painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, item->title());
        }
        if (!item->badgeValue().isNull()) {
            QFont badgeFont;
            badgeFont.setPixelSize(11);
            painter.setFont(badgeFont);
            const QString text = item->badgeValue();
            const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(text);
            const qreal h = 18;
            // An empty text gives a 10 x 10 dot. A text 6 wide gets the minimum of 18, a full
            // circle, and one 20 wide gets a pill of 30.
            const qreal w = text.isEmpty() ? 10 : qMax(h, textWidth + 10.0);
            const QRectF badge(cell.center().x() + 6, 2, w, text.isEmpty() ? 10 : h);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 59, 48));
            painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
            painter.setPen(Qt::white);
            painter.drawText(badge, Qt::AlignCenter, text);
        }
    }
}

} // namespace platform
