#pragma once

#include "platform/ui/NavigationItem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace platform {



// The bar at the top of a navigation stack: 64 points high (20 of status
// bar, 44 of bar), showing the top screen's navigation item, or a back
// button when that item has no left items.
class NavigationBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 64;
    static constexpr int kStatusBarHeight = 20;

    explicit NavigationBar(QWidget *parent = nullptr);
    ~NavigationBar() override;

    [[nodiscard]] QColor barTintColor() const { return m_barTintColor; }
    void setBarTintColor(const QColor &color);
    // Colour of item titles and the back arrow.
    [[nodiscard]] QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color);
    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    [[nodiscard]] QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage &image);
    // Unset: the platform's hairline; a null image: no line at all.
    [[nodiscard]] std::optional<QImage> shadowImage() const { return m_shadowImage; }
    void setShadowImage(const std::optional<QImage> &image);
    [[nodiscard]] QFont titleFont() const { return m_titleFont; }
    [[nodiscard]] QColor titleColor() const { return m_titleColor; }
    void setTitleTextAttributes(const QFont &font, const QColor &color);

    // What the bar shows; `backItem` is the item of the screen below (null at
    // the root), `back` what the built-in back button does.
    void setItems(NavigationItem *topItem, NavigationItem *backItem, std::function<void()> back);
    [[nodiscard]] NavigationItem *topItem() const { return m_topItem; }

    // The built-in back button while shown (for tests), else null.
    [[nodiscard]] QWidget *backButton() const { return m_backButton; }
    [[nodiscard]] QString titleText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();
    QWidget *widgetFor(class BarButtonItem *item);

    QColor m_barTintColor{247, 247, 247};
    QColor m_tintColor{0, 122, 255};
    QColor m_titleColor{Qt::black};
    QFont m_titleFont;
    QImage m_backgroundImage;
    std::optional<QImage> m_shadowImage;
    bool m_translucent = true;

    QPointer<NavigationItem> m_topItem;
    QPointer<NavigationItem> m_backItem;
    std::function<void()> m_back;
    QList<QWidget *> m_generated;           // made by the bar, deleted on rebuild
    QList<QPointer<QWidget>> m_leftWidgets;
    QList<QPointer<QWidget>> m_rightWidgets;
    QList<QPointer<QWidget>> m_shownCustom; // owned by their items
    QPointer<QWidget> m_titleWidget;
    QLabel *m_titleLabel = nullptr; // the plain title, made once
    QPointer<QWidget> m_backButton;
};

} // namespace platform
