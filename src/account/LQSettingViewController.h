#pragma once

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

// The settings menu of the me tab: general settings and message settings.
class LQSettingViewController final : public CommonViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate
{
    Q_OBJECT

public:
    explicit LQSettingViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }

    int numberOfSectionsInTableView(platform::TableView *) override { return 2; }
    int numberOfRowsInSection(platform::TableView *, int) override { return 1; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override;
    qreal heightForHeaderInSection(platform::TableView *, int) override { return 10; }
    qreal heightForFooterInSection(platform::TableView *, int) override { return 1; }
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    platform::TableView *const m_tableView;
};
