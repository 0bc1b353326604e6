#pragma once

#include "attendance/LeaveRequestRecord.h"

// A teacher's leave request covering one day, with its row heights.
struct LQMeVacationModel : LeaveRequestRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString teacherPhotoPath MEMBER teacherPhotoPath)
    Q_PROPERTY(QString days MEMBER days)
    Q_PROPERTY(QString type MEMBER type)

public:
    [[nodiscard]] static LQMeVacationModel vacationWithDict(const QJsonObject &dict);

    qint64 studentId{};
    QString teacherPhotoPath{};
    QString days{};
    QString type{};
};
