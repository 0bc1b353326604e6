/*
 * Declares a menu of two sections with one row each, so that the entries are set apart by the
 * header and footer heights.
 */
#pragma once

#include "account/SettingsScreen.h"

// The settings menu of the me tab: general settings and message settings.
class LQSettingViewController final : public SettingsScreen
{
    Q_OBJECT

public:
    explicit LQSettingViewController(QWidget *parent = nullptr);

    // cellForRowAtIndexPath and didSelectRowAtIndexPath handle exactly sections 0 and 1; change
    // the three together.
    int numberOfSectionsInTableView(platform::TableView *) override { return 2; }
    int numberOfRowsInSection(platform::TableView *, int) override { return 1; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *, int) override { return 10; }
    qreal heightForFooterInSection(platform::TableView *, int) override { return 1; }
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
};
