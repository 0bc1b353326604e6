#pragma once

#include "account/GeneralSettingCell.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

// What the three settings screens share: a grouped table between the bars,
// their title and back item, rows 44 points high (54 on wide screens).
class SettingsScreen : public CommonViewController,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate,
                       public switchClickedDelegate
{
    Q_OBJECT

public:
    enum class Back { Pop, PopToRoot };

    SettingsScreen(const QString &title, Back back, QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }

    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override;
    void switchStateChange(platform::Switch *) override {}
    void goBack() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    platform::TableView *const m_tableView;
    const QString m_title;
    const Back m_back;
};
