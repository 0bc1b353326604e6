/*
 * Draws badges as styled labels and places them over the tabs of a tab bar controller. Each badge
 * creates its label on first use, and the setters that affect its size end in resizeBadgeLabel(),
 * which measures the text and restyles the label. The TabBarBadge functions lend that label to the
 * bar and record the badge in a list object attached to the controller. The badge's tag holds its
 * tab index while it is shown, and both the one-per-tab check and hiding rely on it.
 */
#include "app/THCTabBarItemBadge.h"

#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace {

const QString kBadgeArrayName = QStringLiteral("key.badge.view.array.tabbar");

void applyLook(QLabel *label, const QColor &background, const QColor &text, qreal radius)
{
    // The colours are written with their alpha, so translucent ones work. The sheet is replaced as
    // a whole, so each call must pass all three values.
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                             .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb))
                             .arg(radius));
}

} // namespace

THCTabBarItemBadge::THCTabBarItemBadge(QObject *parent)
    : QObject(parent)
{
}

THCTabBarItemBadge::~THCTabBarItemBadge()
{
    // The label is the badge's, wherever it is shown.
    delete m_titleLabel.data();
}

QFont THCTabBarItemBadge::font() const
{
    if (m_textFont)
        return *m_textFont;
    QFont f;
    f.setPixelSize(10);
    return f;
}

QLabel *THCTabBarItemBadge::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = new QLabel;
        m_titleLabel->setFont(font());
        m_titleLabel->setAlignment(Qt::AlignCenter);
        // The text colour is kept as a property on the label, because resizeBadgeLabel() reads it
        // back each time it rebuilds the style sheet.
        m_titleLabel->setProperty("textColor", m_textColor.value_or(QColor(Qt::white)));
        // Provisional size, 6 for a dot and 15 otherwise, with half the side as radius to make a
        // circle. resizeBadgeLabel() replaces it once there is something to measure.
        const qreal side = m_badgeType == Dot ? 6 : 15;
        m_titleLabel->setGeometry(0, 0, int(side), int(side));
        applyLook(m_titleLabel, m_backgroundColor.value_or(QColor(Qt::red)), m_textColor.value_or(QColor(Qt::white)),
                  side / 2);
    }
    return m_titleLabel;
}

void THCTabBarItemBadge::setValue(const QString &value)
{
    m_value = value;
    titleLabel()->setText(value);
    resizeBadgeLabel();
}

void THCTabBarItemBadge::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    resizeBadgeLabel();
}

void THCTabBarItemBadge::setTextFont(const QFont &font)
{
    m_textFont = font;
    titleLabel()->setFont(font);
    resizeBadgeLabel();
}

void THCTabBarItemBadge::setInsets(const QMarginsF &insets)
{
    m_insets = insets;
    resizeBadgeLabel();
}

void THCTabBarItemBadge::setBadgeType(qint64 type)
{
    // An unknown type is stored but leaves text and size alone. A later resize treats it like
    // Number. For Dot and New the stored value is kept, so switching back to Number or Text shows
    // it again.
    m_badgeType = type;
    switch (type) {
    case Number:
    case Text: titleLabel()->setText(m_value); break;
    case Dot: titleLabel()->setText(QString()); break;
    case New: titleLabel()->setText(QStringLiteral("new")); break;
    default: return;
    }
    resizeBadgeLabel();
}

void THCTabBarItemBadge::resizeBadgeLabel()
{
    auto *label = titleLabel();
    // The position is carried over unchanged, so a badge already on the bar grows to the right and
    // down from where showBadge() put it.
    const QPoint origin = label->pos();
    const QFontMetricsF metrics(label->font());
    const QSizeF text(metrics.horizontalAdvance(label->text()), metrics.height());
    qreal w = 0, h = 0, radius = 0;
    if (m_badgeType == Dot) {
        w = h = 6;
        radius = 3;
    } else if (m_badgeType == New || m_badgeType == Text) {
        // Text 16 wide and 12 high, without insets or a minimum size, gives h = 12 and w = max(16,
        // 12) + 4 = 20. The width is always greater than the height, so the result is a rounded
        // rectangle and not a circle.
        h = qMax(text.height() + m_insets.top() + m_insets.bottom(), m_minSize.height());
        const qreal width = qMax(text.width() + m_insets.left() + m_insets.right(), m_minSize.width());
        w = qMax(width, h) + 4;
        radius = 4;
    } else {
        h = text.height() + m_insets.top() + m_insets.bottom();
        // With no minimum set, the first height becomes the minimum in both directions and stays
        // so for later calls. A digit 6 wide and 12 high thus becomes a 12 by 12 circle with
        // radius 6.
        if (m_minSize.width() == 0 && m_minSize.height() == 0)
            m_minSize = QSizeF(h, h);
        h = qMax(h, m_minSize.height());
        w = qMax(text.width() + m_insets.left() + m_insets.right(), m_minSize.width());
        // Without side insets, text wider than the badge is high would touch the round ends. Text
        // 18 wide at height 12 therefore gets a width of 22.
        if (m_insets.left() + m_insets.right() <= 0 && text.width() > h)
            w += 4;
        radius = h / 2;
    }
    label->setGeometry(origin.x(), origin.y(), int(std::lround(w)), int(std::lround(h)));
    applyLook(label, m_backgroundColor.value_or(QColor(Qt::red)),
              label->property("textColor").value<QColor>(), radius);
}

namespace {

// The bar's list of shown badges, kept beside the controller. It does not
// own the badges: a caller's badge stays the caller's.
class BadgeList final : public QObject
{
public:
    explicit BadgeList(QObject *parent)
        : QObject(parent)
    {
        setObjectName(kBadgeArrayName);
    }

    static BadgeList *of(platform::TabBarController *controller, bool create)
    {
        // The object name identifies the list, since this class has no Q_OBJECT and its type alone
        // would not tell it from other children. As a child of the controller, the list is deleted
        // with it.
        auto *list = controller->findChild<BadgeList *>(kBadgeArrayName, Qt::FindDirectChildrenOnly);
        return list || !create ? list : new BadgeList(controller);
    }

    QList<QPointer<THCTabBarItemBadge>> badges;
};

} // namespace

QList<THCTabBarItemBadge *> TabBarBadge::badgeViewArray(platform::TabBarController *controller)
{
    QList<THCTabBarItemBadge *> shown;
    if (auto *list = BadgeList::of(controller, false)) {
        // The entries are QPointers, so a badge deleted by its owner reads as null here and is
        // passed over.
        for (const auto &badge : list->badges) {
            if (badge)
                shown.append(badge);
        }
    }
    return shown;
}

void TabBarBadge::showBadge(platform::TabBarController *controller, THCTabBarItemBadge *badge, qint64 index)
{
    const auto count = controller->viewControllers().size();
    // As an unsigned number a negative index becomes huge, so one comparison rejects both ends. It
    // also rejects everything when there are no tabs, which keeps the division by count below from
    // meeting zero.
    if (!badge || quint64(index) >= quint64(count))
        return;
    // The first badge on a tab wins: a second one is ignored until hideBadgeAtIndex() has freed
    // the tab.
    for (auto *shown : badgeViewArray(controller)) {
        if (shown->tag() == index)
            return;
    }
    auto *bar = controller->tabBar();
    const qreal itemWidth = qreal(bar->width()) / count;
    auto *label = badge->titleLabel();
    // setParent() hides a widget, so show() has to follow it. With a bar 375 wide and 5 tabs,
    // index 1 gives 75 + 37.5 + 7 = 119.5, so the label's left edge is at 119, just right of the
    // tab's middle.
    label->setParent(bar);
    label->move(int(std::floor(itemWidth * index + itemWidth / 2 + 7)), 6);
    label->show();
    label->raise();
    badge->setTag(index);
    // A badge nobody owns lives as long as the bar, as the list would keep it.
    if (!badge->parent())
        badge->setParent(controller);
    BadgeList::of(controller, true)->badges.append(badge);
}

void TabBarBadge::hideBadgeAtIndex(platform::TabBarController *controller, qint64 index)
{
    if (quint64(index) >= quint64(controller->viewControllers().size()))
        return;
    auto *list = BadgeList::of(controller, false);
    if (!list)
        return;
    // Entries whose badge is gone are skipped and stay in the list. Removing inside the loop is
    // fine because the function returns right after it.
    for (qsizetype i = 0; i < list->badges.size(); ++i) {
        auto *badge = list->badges.at(i).data();
        if (!badge || badge->tag() != index)
            continue;
        // Off the list and its label off the bar; the badge itself stays
        // with whoever holds it.
        list->badges.removeAt(i);
        if (auto *label = badge->titleLabel()) {
            label->hide();
            // Without a parent the label no longer goes down with the bar. The badge still points
            // to it, can show it again later and deletes it in its destructor.
            label->setParent(nullptr);
        }
        return;
    }
}
