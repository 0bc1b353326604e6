#pragma once

#include "account/SettingsScreen.h"
#include "ui/AppNames.h"

#include <functional>

// General switches (automatic login, no-disturb, push, mobile-data video
// warning) and the cache clean-up.
class LQGeneralSettingViewController final : public SettingsScreen
{
    Q_OBJECT

public:
    static inline const QString kClearingText = QStringLiteral("正在清理缓存...");
    static inline const QString kClearedText = QStringLiteral("缓存数据清理完成");

    explicit LQGeneralSettingViewController(QWidget *parent = nullptr);

    // Removes the media caches (downloaded pictures and short videos) off the
    // main thread; `done` gets the bytes freed, on the main thread.
    static void clearMediaCaches(const QObject *context, std::function<void(qint64 bytes)> done);

    int numberOfSectionsInTableView(platform::TableView *) override { return 4; }
    int numberOfRowsInSection(platform::TableView *, int section) override { return section == 1 ? 2 : 1; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *, int) override { return 1; }
    qreal heightForFooterInSection(platform::TableView *, int section) override;
    QWidget *viewForFooterInSection(platform::TableView *, int section) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void switchStateChange(platform::Switch *sswitch) override;

private:
    void clearCache();
};
