/*
 * Holds what one navigation bar item shows and does. Setters store a value and emit changed() so
 * that whoever displays the item can follow; trigger() runs the action, then emits triggered().
 */
#include "platform/ui/BarButtonItem.h"

namespace platform {

BarButtonItem::BarButtonItem(const QString &title, Action action, QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(const QImage &image, Action action, QObject *parent)
    : QObject(parent)
    , m_image(image)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent)
    : QObject(parent)
    , m_customView(customView)
{
}

BarButtonItem::~BarButtonItem()
{
    // The guarded pointer is null if the widget was already destroyed elsewhere, and deleting null
    // does nothing.
    delete m_customView.data();
}

BarButtonItem *BarButtonItem::fixedSpace(int width, QObject *parent)
{
    auto *item = new BarButtonItem(QString(), {}, parent);
    item->m_fixedSpace = true;
    item->m_width = width;
    return item;
}

void BarButtonItem::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit changed();
}

void BarButtonItem::setImage(const QImage &image)
{
    // Images are not compared, so setting the same one again still emits changed().
    m_image = image;
    emit changed();
}

void BarButtonItem::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_customView)
        m_customView->setEnabled(enabled);
    emit changed();
}

void BarButtonItem::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    emit changed();
}

void BarButtonItem::setFontSize(int size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    emit changed();
}

void BarButtonItem::trigger()
{
    // Disabled items and fixed spaces ignore taps.
    if (!m_enabled || m_fixedSpace)
        return;
    // The action may delete this item, for instance by closing its screen, so the signal is sent
    // only if it survived.
    QPointer<BarButtonItem> self(this);
    if (m_action)
        m_action();
    if (self)
        emit triggered();
}

} // namespace platform
