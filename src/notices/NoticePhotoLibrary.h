#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

// The photos the composers offer: picture files under the photo folder
// (Documents/Photos of the sandbox, or ORBIT_PHOTOS), newest first, read on
// a background thread. Appending and copying hold one lock.
class NoticePhotoLibrary final : public QObject
{
    Q_OBJECT

public:
    explicit NoticePhotoLibrary(QObject *parent = nullptr);
    ~NoticePhotoLibrary() override;

    [[nodiscard]] static QString folder();
    // Starts the scan; `scanned` comes on the main thread when it is done.
    void loadAssets();
    [[nodiscard]] QStringList assets() const;
    // True when the folder could not be read.
    [[nodiscard]] bool isRefused() const;

signals:
    void scanned();

private:
    mutable QMutex m_mutex;
    QStringList m_assets;
    bool m_refused = false;
};
