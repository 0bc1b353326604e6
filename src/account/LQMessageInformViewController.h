/*
 * Declares a settings table of three sections with one row each, so the section number alone
 * identifies a switch. Cells, captions and footers are chosen by that number, and
 * switchStateChange receives the user's flips.
 */
#pragma once

#include "account/SettingsScreen.h"

// Sound and vibration of private messages: a master switch and the two it drives.
class LQMessageInformViewController final : public SettingsScreen
{
    Q_OBJECT

public:
    explicit LQMessageInformViewController(QWidget *parent = nullptr);

    int numberOfSectionsInTableView(platform::TableView *) override { return 3; }
    int numberOfRowsInSection(platform::TableView *, int) override { return 1; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *, int section) override;
    qreal heightForFooterInSection(platform::TableView *, int section) override;
    QWidget *viewForHeaderInSection(platform::TableView *, int section) override;
    QWidget *viewForFooterInSection(platform::TableView *, int section) override;
    void switchStateChange(platform::Switch *sswitch) override;
};
