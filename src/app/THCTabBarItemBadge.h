#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <optional>

class QLabel;

namespace platform {
class TabBarController;
} // namespace platform

// One badge over a tab: a number, a dot, the word "new" or a text, with the
// label that shows it.
class THCTabBarItemBadge final : public QObject
{
    Q_OBJECT

public:
    enum BadgeType : qint64 { Number = 0, Dot = 1, New = 2, Text = 3 };

    explicit THCTabBarItemBadge(QObject *parent = nullptr);
    ~THCTabBarItemBadge() override;

    [[nodiscard]] qint64 badgeType() const { return m_badgeType; }
    void setBadgeType(qint64 type);
    [[nodiscard]] QString value() const { return m_value; }
    void setValue(const QString &value);
    void setBackgroundColor(const QColor &color);
    void setTextColor(const QColor &color) { m_textColor = color; }
    void setTextFont(const QFont &font);
    void setInsets(const QMarginsF &insets);
    [[nodiscard]] QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF &size) { m_minSize = size; }
    [[nodiscard]] qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    // Made on first use.
    [[nodiscard]] QLabel *titleLabel();
    [[nodiscard]] QLabel *label() { return titleLabel(); }

private:
    void resizeBadgeLabel();
    [[nodiscard]] QFont font() const;

    qint64 m_badgeType = Number;
    QString m_value;
    std::optional<QColor> m_backgroundColor;
    std::optional<QColor> m_textColor;
    std::optional<QFont> m_textFont;
    QMarginsF m_insets;
    QSizeF m_minSize{0, 0};
    qint64 m_tag = 0;
    QPointer<QLabel> m_titleLabel;
};

// The tab bar controller's badges (one per tab at most).
namespace TabBarBadge {

void showBadge(platform::TabBarController *controller, THCTabBarItemBadge *badge, qint64 index);
void hideBadgeAtIndex(platform::TabBarController *controller, qint64 index);
[[nodiscard]] QList<THCTabBarItemBadge *> badgeViewArray(platform::TabBarController *controller);

} // namespace TabBarBadge
