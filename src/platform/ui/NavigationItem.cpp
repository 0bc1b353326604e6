/*
 * Holds what one screen contributes to the bar and reports each effective change through the
 * single signal changed(). The list setters store the new items, adopt() them and then release()
 * those no longer used, while changes inside an adopted item are passed on as this object's own.
 * Replaced items and title views are deleted later from the event loop, because the bar may still
 * be using them.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/BarButtonItem.h"

namespace platform {

NavigationItem::NavigationItem(QObject *parent)
    : QObject(parent)
{
}

NavigationItem::~NavigationItem()
{
    // A widget cannot be the child of a plain QObject, so the title view needs deleting by hand;
    // if it is already gone, the guarded pointer is null and this does nothing.
    delete m_titleView.data();
}

void NavigationItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget *view)
{
    if (view == m_titleView)
        return;
    if (m_titleView) {
        // Hidden now, since the deletion waits for the event loop.
        m_titleView->hide();
        m_titleView->deleteLater();
    }
    m_titleView = view;
    emit changed();
}

BarButtonItem *NavigationItem::leftBarButtonItem() const
{
    return m_left.isEmpty() ? nullptr : m_left.first();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item)
{
    setLeftBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{});
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem *> &items)
{
    const auto old = m_left;
    m_left = items;
    m_left.removeAll(nullptr);
    adopt(m_left);
    // Both sides count as kept: an item first added on the left and then dropped from the right
    // survives.
    release(old, m_left + m_right);
    emit changed();
}

BarButtonItem *NavigationItem::rightBarButtonItem() const
{
    return m_right.isEmpty() ? nullptr : m_right.first();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem *item)
{
    setRightBarButtonItems(item ? QList<BarButtonItem *>{item} : QList<BarButtonItem *>{});
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem *> &items)
{
    const auto old = m_right;
    m_right = items;
    m_right.removeAll(nullptr);
    adopt(m_right);
    release(old, m_left + m_right);
    emit changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItem *item)
{
    if (item == m_back)
        return;
    // An item that has since moved to another parent is no longer ours to delete.
    if (m_back && m_back->parent() == this)
        m_back->deleteLater();
    m_back = item;
    if (item) {
        item->setParent(this);
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed);
    }
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    if (hides == m_hidesBackButton)
        return;
    m_hidesBackButton = hides;
    emit changed();
}

void NavigationItem::adopt(const QList<BarButtonItem *> &items)
{
    for (auto *item : items) {
        // Having this parent marks an item as adopted; connecting it again would emit changed()
        // twice for one change.
        if (item->parent() != this) {
            item->setParent(this);
            connect(item, &BarButtonItem::changed, this, &NavigationItem::changed);
        }
    }
}

void NavigationItem::release(const QList<BarButtonItem *> &old, const QList<BarButtonItem *> &kept)
{
    // A replaced item goes with its widget; the bar may still hold it until
    // the next layout, hence deleteLater.
    for (auto *item : old) {
        if (!kept.contains(item) && item->parent() == this) {
            // An item waiting for deletion must not trigger further bar updates.
            disconnect(item, nullptr, this, nullptr);
            if (auto *view = item->customView())
                view->hide();
            item->deleteLater();
        }
    }
}

} // namespace platform
