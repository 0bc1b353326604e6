#pragma once

#include "platform/kits/live/VodItem.h"

#include <QObject>
#include <QUrl>

namespace platform {

// Told once per add-item request, on the main thread.
class VodDownloaderDelegate
{
public:
    virtual ~VodDownloaderDelegate() = default;
    virtual void onAddItemResult(int code, const VodItem &item) {}
};

// The broadcast service's on-demand downloader: resolves a recorded item
// from its domain, number, watch password and service type at the service
// (the live server's "kestrel_vodInfo.action") and reports the service's
// result code; a resolved item is kept in the VodItemStore.
class VodDownloader final : public QObject
{
    Q_OBJECT

public:
    // The service's codes: 1 found; 0 and 14 no such room; 2 no such number;
    // 4 wrong watch password; 5 wrong login; 10 bad address; 18 not for phones.
    static constexpr int kResultFound = 1;
    static constexpr int kResultRoomMissing = 0;
    static constexpr int kResultNumberMissing = 2;
    static constexpr int kResultWrongPassword = 4;
    static constexpr int kResultWrongLogin = 5;
    static constexpr int kResultBadAddress = 10;
    static constexpr int kResultRoomClosed = 14;
    static constexpr int kResultNoMobile = 18;
    // No answer from the service, or one that could not be read.
    static constexpr int kResultUnreachable = -1;

    static inline const QString kResolveAction = QStringLiteral("kestrel_vodInfo.action");

    // Where the service answers (the live server's base); set once at start.
    static void setServiceBase(const QUrl &base);
    [[nodiscard]] static QUrl serviceBase();

    explicit VodDownloader(QObject *parent = nullptr);

    // Not owned; must outlive the downloader or be cleared.
    void setDelegate(VodDownloaderDelegate *delegate) { m_delegate = delegate; }

    void addItem(const QString &domain, const QString &number, const QString &loginName,
                 const QString &vodPassword, const QString &loginPassword, int downloadFlag,
                 const QString &serviceType, bool oldVersion, const QString &token);

private:
    void report(int code, const VodItem &item);

    VodDownloaderDelegate *m_delegate = nullptr;
};

} // namespace platform
