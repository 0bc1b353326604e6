#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace platform {

class TabBarItem;

// The 49-point bar of tabs at the bottom of the window.
class TabBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 49;

    explicit TabBar(QWidget *parent = nullptr);

    void setItems(const QList<TabBarItem *> &items);
    [[nodiscard]] QList<TabBarItem *> items() const;
    [[nodiscard]] TabBarItem *selectedItem() const;
    void setSelectedItem(TabBarItem *item);

    void setTitleColors(const QColor &normal, const QColor &selected);
    void setTitleFont(const QFont &font);
    void setBackgroundImage(const QImage &image);
    void setBarTintColor(const QColor &color);
    // Unset: the platform's hairline; a null image: none.
    void setShadowImage(const std::optional<QImage> &image);

    // Where item `index` sits (for tests that tap it).
    [[nodiscard]] QRect itemRect(int index) const;

signals:
    // A tap on an item (the controller decides whether it becomes selected).
    void itemTapped(platform::TabBarItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QPointer<TabBarItem>> m_items;
    QPointer<TabBarItem> m_selected;
    QColor m_normalColor{146, 146, 146};
    QColor m_selectedColor{0, 122, 255};
    QColor m_barTintColor{247, 247, 247};
    QFont m_titleFont;
    QImage m_backgroundImage;
    std::optional<QImage> m_shadowImage;
};

} // namespace platform
