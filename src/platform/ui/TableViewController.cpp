/*
 * Ties a table to its screen: the screen answers its questions, gives it its full size and turns
 * the bar heights into insets.
 */
#include "platform/ui/TableViewController.h"

namespace platform {

TableViewController::TableViewController(TableView::Style style, QWidget *parent)
    : ViewController(parent)
    , m_tableView(new TableView(style, this))
{
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TableViewController::resizeEvent(QResizeEvent *)
{
    m_tableView->setGeometry(rect());
}

void TableViewController::viewLayoutGuidesChanged()
{
    // The table scrolls under the bars but starts and ends clear of them.
    QMarginsF inset = m_tableView->contentInset();
    inset.setTop(topLayoutGuide());
    inset.setBottom(bottomLayoutGuide());
    m_tableView->setContentInset(inset);
    // A table not scrolled past zero is put back at its start under the new inset; otherwise its
    // offset isn't touched here.
    if (m_tableView->contentOffset().y() <= 0)
        m_tableView->setContentOffset(QPointF(0, -m_tableView->adjustedContentInset().top()));
}

} // namespace platform
