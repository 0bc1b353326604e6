#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

// One classroom camera as the school server lists it for the signed-in
// teacher. `cameraSignature` is the camera's id in the camera cloud, the only
// link between the two systems.
struct CameraModel
{
    Q_GADGET
    Q_PROPERTY(QString cameraId MEMBER cameraId)
    Q_PROPERTY(QString cameraName MEMBER cameraName)
    Q_PROPERTY(QString cameraExpireDate MEMBER cameraExpireDate)
    Q_PROPERTY(QString cameraSignature MEMBER cameraSignature)
    Q_PROPERTY(QString active MEMBER active)
    Q_PROPERTY(QString openTime MEMBER openTime)
    Q_PROPERTY(QString startTime MEMBER startTime)
    Q_PROPERTY(QString endTime MEMBER endTime)

public:
    QString cameraId;
    QString cameraName;
    QString cameraExpireDate;
    QString cameraSignature;
    QString active;
    QString openTime;
    QString startTime;
    QString endTime;

    static inline const QString kListAction = QStringLiteral("camera_findCameraListByTeacherId.action");

    [[nodiscard]] bool operator==(const CameraModel &other) const = default;
    // "1" (as an integer) is online; anything else, absent included, is offline.
    [[nodiscard]] bool isActive() const;

    using Success = std::function<void(const QList<CameraModel> &)>;
    using Failure = std::function<void(const platform::Error &)>;

    // The teacher's cameras in the server's order; the session names the
    // teacher. Exactly one block runs, on the main thread (never on a forced
    // logout). `success` may be empty.
    static void getCameraModelArray(Success success, Failure failure);

    // The process-wide current camera and its archive under Library/Caches.
    [[nodiscard]] static CameraModel &currCamera();
    static bool saveCamera();
    [[nodiscard]] static std::optional<CameraModel> restoreCamera();
    [[nodiscard]] static bool isExistCamera();
    static void deleteSaveCamera();
    [[nodiscard]] static QString archivePath();
    CameraModel &copyToObject(CameraModel &target) const
    {
        target = *this;
        return target;
    }
};

Q_DECLARE_METATYPE(CameraModel)
