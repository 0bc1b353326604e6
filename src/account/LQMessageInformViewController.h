#pragma once

#include "account/GeneralSettingCell.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

// Sound and vibration of private messages: a master switch and the two it drives.
class LQMessageInformViewController final : public CommonViewController,
                                            public platform::TableViewDataSource,
                                            public platform::TableViewDelegate,
                                            public switchClickedDelegate
{
    Q_OBJECT

public:
    explicit LQMessageInformViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }

    int numberOfSectionsInTableView(platform::TableView *) override { return 3; }
    int numberOfRowsInSection(platform::TableView *, int) override { return 1; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override;
    qreal heightForHeaderInSection(platform::TableView *, int section) override;
    qreal heightForFooterInSection(platform::TableView *, int section) override;
    QWidget *viewForHeaderInSection(platform::TableView *, int section) override;
    QWidget *viewForFooterInSection(platform::TableView *, int section) override;
    void switchStateChange(platform::Switch *sswitch) override;

    void goBack() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    platform::TableView *const m_tableView;
};
