#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

// The photos the composers offer: every picture of the phone's photo
// library, newest first, gathered on a background thread. Appending and
// copying hold one lock; photos are handed on by their file paths.
class NoticePhotoLibrary final : public QObject
{
    Q_OBJECT

public:
    explicit NoticePhotoLibrary(QObject *parent = nullptr);

    // Starts the scan; `scanned` comes on the main thread when it is done.
    void loadAssets();
    [[nodiscard]] QStringList assets() const;
    // The user refused the app the photos.
    [[nodiscard]] static bool isRefused();

signals:
    void scanned();

private:
    mutable QMutex m_mutex;
    QStringList m_assets;
};
