/*
 * Holds the look and state of a cell that is handed out again and again; prepareForReuse() clears
 * both states through their setters, which call selectionLookChanged() only on a real change.
 */
#include "platform/ui/ReusableCell.h"

namespace platform {

ReusableCell::ReusableCell(const QString &reuseIdentifier, const QColor &backgroundColor, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new QWidget(this))
    , m_backgroundColor(backgroundColor)
{
    m_contentView->show();
}

void ReusableCell::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    selectionLookChanged();
}

void ReusableCell::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    selectionLookChanged();
}

void ReusableCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ReusableCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
}

void ReusableCell::ownView(QPointer<QWidget> &slot, QWidget *view)
{
    // Passing the view already in the slot must not delete it. A null view just empties the slot.
    if (slot && slot != view)
        slot->deleteLater();
    slot = view;
    if (view)
        view->setParent(this);
}

} // namespace platform
