#pragma once

#include "platform/foundation/Error.h"
#include "platform/photos/PhotoLibrary.h"

#include <QPointer>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Publishes pictures and hands back, in list order, each stored picture's
// address and its thumbnail's. A picture is a QImage (in memory) or a QString
// naming a photo file (a photo-library asset; its orientation is honoured);
// anything else in the list is skipped. Pictures go one at a time; every
// batch ends with exactly one call of `success` or `failure`, on the main
// thread. `progress` (may be empty) also runs on the main thread.
class THCImageUploadManager final
{
public:
    using Success = std::function<void(const QStringList &images, const QStringList &thumbnails)>;
    using Failure = std::function<void(const platform::Error &error)>;
    using Progress = std::function<void(double total, qint64 index, double current)>;

    static THCImageUploadManager &shareManager();

    // To the image server named by Preference::imageServerUrl().
    static void uploadImages2ImageServer(const QVariantList &images, Success success, Failure failure,
                                         Progress progress = {});
    static void uploadImages2ImageServerIsAddCommonWatermask(const QVariantList &images,
                                                             bool isAddCommonWatermask, Success success,
                                                             Failure failure, Progress progress = {});

    // To the school server's "file_uploadImage.action"; the results are the
    // server's file names, not addresses.
    static void uploadImages(const QVariantList &images, Success success, Failure failure,
                             Progress progress = {});
    static void uploadImagesWithWatermaskOption(const QVariantList &images,
                                                const std::optional<QVariantMap> &watermaskOption,
                                                Success success, Failure failure, Progress progress = {});

    // The image server's fixed upload address; kept for callers, uploads use
    // the address the login reply gave.
    [[nodiscard]] QString serviceUrl() const { return m_serviceUrl; }
    void setServiceUrl(const QString &url) { m_serviceUrl = url; }

    // One photo library for the whole app; the compose screens load their
    // assets through it.
    [[nodiscard]] static platform::PhotoLibrary &defaultAssetsLibrary();
    // A library a screen hands over before an upload; only held here.
    [[nodiscard]] platform::PhotoLibrary *assetsLibrary() const { return m_assetsLibrary; }
    void setAssetsLibrary(platform::PhotoLibrary *library) { m_assetsLibrary = library; }

private:
    THCImageUploadManager();
    QString m_serviceUrl;
    QPointer<platform::PhotoLibrary> m_assetsLibrary;
};
