#pragma once

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

class OCContentModel;

// What the homework lists whose rows carry clips share: a screen pushed
// without the tab bar, a grey table without separators, a row's clip
// stopped as the row leaves and every clip cancelled as the screen closes.
class HomeworkClipList : public CommonViewController,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate
{
    Q_OBJECT

public:
    ~HomeworkClipList() override;

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }

    void didEndDisplayingCell(platform::TableView *tableView, platform::TableViewCell *cell,
                              const platform::IndexPath &indexPath) override;

protected:
    explicit HomeworkClipList(QWidget *parent = nullptr);

    // Makes m_tableView, its rows made by `factory` under `identifier`.
    void makeTable(const QString &identifier, platform::TableView::CellFactory factory);
    // The content of the row, or none where the list has no such row.
    [[nodiscard]] virtual const OCContentModel *rowContent(int row) const = 0;

    platform::TableView *m_tableView = nullptr;
};
