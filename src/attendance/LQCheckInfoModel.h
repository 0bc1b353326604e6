#pragma once

#include "attendance/GatePassageRecord.h"

// One passage of a pupil through the gate (machine snapshot or roll call).
struct LQCheckInfoModel : GatePassageRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString teacherPhotoPath MEMBER teacherPhotoPath)
    Q_PROPERTY(QString teacherName MEMBER teacherName)

public:
    [[nodiscard]] static LQCheckInfoModel checkInfoWithDict(const QJsonObject &dict);

    qint64 studentId = 0;
    QString teacherPhotoPath;
    QString teacherName;
};
