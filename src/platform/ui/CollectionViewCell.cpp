/*
 * Keeps a grid cell's content and its two optional backgrounds at the cell's full size, and shows
 * at most one background at a time. Changing a background or the selection state ends in
 * selectionLookChanged(), which settles visibility and stacking.
 */
#include "platform/ui/CollectionViewCell.h"

#include <QPainter>

namespace platform {

CollectionViewCell::CollectionViewCell(const QString &reuseIdentifier, QWidget *parent)
    : ReusableCell(reuseIdentifier, Qt::transparent, parent)
{
}

void CollectionViewCell::setBackgroundView(QWidget *view)
{
    placeBackground(m_backgroundView, view);
}

void CollectionViewCell::setSelectedBackgroundView(QWidget *view)
{
    placeBackground(m_selectedBackgroundView, view);
}

void CollectionViewCell::placeBackground(QPointer<QWidget> &slot, QWidget *view)
{
    ownView(slot, view);
    if (view)
        view->setGeometry(rect());
    // A view set after the cell was selected, or before, must at once be shown or hidden to match.
    selectionLookChanged();
}

void CollectionViewCell::selectionLookChanged()
{
    // Without a selected background this stays false, so a selected cell keeps its normal one.
    const bool lit = (isSelected() || isHighlighted()) && m_selectedBackgroundView;
    if (m_backgroundView) {
        m_backgroundView->setVisible(!lit);
        m_backgroundView->lower();
    }
    if (m_selectedBackgroundView) {
        m_selectedBackgroundView->setVisible(lit);
        m_selectedBackgroundView->lower();
    }
    update();
}

void CollectionViewCell::resizeEvent(QResizeEvent *)
{
    contentView()->setGeometry(rect());
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setGeometry(rect());
}

void CollectionViewCell::paintEvent(QPaintEvent *)
{
    if (backgroundColor().alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}

} // namespace platform
