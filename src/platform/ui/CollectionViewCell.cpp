#include "platform/ui/CollectionViewCell.h"

#include <QPainter>

namespace platform {

CollectionViewCell::CollectionViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new QWidget(this))
{
    m_contentView->show();
}

void CollectionViewCell::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateBackground();
}

void CollectionViewCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void CollectionViewCell::setBackgroundView(QWidget *view)
{
    if (m_backgroundView && m_backgroundView != view)
        m_backgroundView->deleteLater();
    m_backgroundView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
    }
    updateBackground();
}

void CollectionViewCell::setSelectedBackgroundView(QWidget *view)
{
    if (m_selectedBackgroundView && m_selectedBackgroundView != view)
        m_selectedBackgroundView->deleteLater();
    m_selectedBackgroundView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
    }
    updateBackground();
}

void CollectionViewCell::updateBackground()
{
    const bool lit = (m_selected || m_highlighted) && m_selectedBackgroundView;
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

void CollectionViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
}

void CollectionViewCell::resizeEvent(QResizeEvent *)
{
    m_contentView->setGeometry(rect());
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setGeometry(rect());
}

void CollectionViewCell::paintEvent(QPaintEvent *)
{
    if (m_backgroundColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

} // namespace platform
