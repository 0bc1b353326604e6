#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A screen that is one table filling its view; the screen is the table's
// data source and delegate.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT

public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain, QWidget *parent = nullptr);

    [[nodiscard]] TableView *tableView() const { return m_tableView; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    TableView *const m_tableView;
};

} // namespace platform
