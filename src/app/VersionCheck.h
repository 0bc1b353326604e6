#pragma once

#include "platform/ui/AlertView.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// After a sign-in: asks the school server for the newest iOS build; when it
// is newer than the running version, looks the app up in the store and
// offers the upgrade. Main thread only; replies arrive there.
class VersionCheck final : public QObject, public platform::AlertViewDelegate
{
    Q_OBJECT

public:
    static VersionCheck *sharedInstance();

    void checkVersion();
    void updateVersion();
    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

    [[nodiscard]] QVariantMap dictAppData() const { return m_dictAppData; }
    // True when `running` orders before `offered` (digit runs as numbers).
    [[nodiscard]] static bool isNewer(const QString &offered, const QString &running);
    // Who opens the store page (the desktop by default; tests replace it).
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

    static inline const QString kAction = QStringLiteral("appUpgrade_upgradeByFlag.action");
    static inline const QString kFlag = QStringLiteral("IOS");
    static inline const QString kTitleFormat = QStringLiteral("升级到%1版本");
    static inline const QString kLater = QStringLiteral("下次再说");
    static inline const QString kUpdateNow = QStringLiteral("立即更新");
    static inline const QString kUpgradeEvent = QStringLiteral("版本升级");

private:
    explicit VersionCheck(QObject *parent = nullptr);

    QVariantMap m_dictAppData;
    std::function<bool(const QUrl &)> m_openUrl;
};
