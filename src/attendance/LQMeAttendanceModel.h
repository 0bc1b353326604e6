#pragma once

#include "attendance/GatePassageRecord.h"

// One passage of a teacher through the gate (machine snapshot or roll call).
struct LQMeAttendanceModel : GatePassageRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 teacherId MEMBER teacherId)
    Q_PROPERTY(QString directorPhotoPath MEMBER directorPhotoPath)
    Q_PROPERTY(QString directorName MEMBER directorName)

public:
    [[nodiscard]] static LQMeAttendanceModel checkInfoWithDict(const QJsonObject &dict);

    qint64 teacherId = 0;
    QString directorPhotoPath;
    QString directorName;
};
