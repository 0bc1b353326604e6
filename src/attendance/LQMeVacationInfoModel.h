#pragma once

#include "attendance/LeaveRequestRecord.h"

// One of the signed-in teacher's leave requests, with its row heights.
struct LQMeVacationInfoModel : LeaveRequestRecord
{
    Q_GADGET
    Q_PROPERTY(QString nickByAskUserId MEMBER nickByAskUserId)
    Q_PROPERTY(QString askPhotoPath MEMBER askPhotoPath)
    Q_PROPERTY(QString days MEMBER days)
    Q_PROPERTY(QString type MEMBER type)

public:
    [[nodiscard]] static LQMeVacationInfoModel vacationsWithDict(const QJsonObject &dict);

    QString nickByAskUserId{};
    QString askPhotoPath{};
    QString days{};
    QString type{};
};
