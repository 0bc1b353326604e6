#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One of the signed-in teacher's leave requests, with its row heights.
struct LQMeVacationInfoModel
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "reasonLabelHeight,cellHeight")
    Q_PROPERTY(qint64 askForLeaveId MEMBER askForLeaveId)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(QString askForDateTime MEMBER askForDateTime)
    Q_PROPERTY(QString startTime MEMBER startTime)
    Q_PROPERTY(QString endTime MEMBER endTime)
    Q_PROPERTY(QString isAudit MEMBER isAudit)
    Q_PROPERTY(QString isPass MEMBER isPass)
    Q_PROPERTY(QString isPassDateTime MEMBER isPassDateTime)
    Q_PROPERTY(QString isPassReason MEMBER isPassReason)
    Q_PROPERTY(QString updateTime MEMBER updateTime)
    Q_PROPERTY(qint64 userByAuditUserId MEMBER userByAuditUserId)
    Q_PROPERTY(qint64 userByAskUserId MEMBER userByAskUserId)
    Q_PROPERTY(QString nickByAuditUserId MEMBER nickByAuditUserId)
    Q_PROPERTY(QString nickByAskUserId MEMBER nickByAskUserId)
    Q_PROPERTY(QString askPhotoPath MEMBER askPhotoPath)
    Q_PROPERTY(QString days MEMBER days)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(double reasonLabelHeight MEMBER reasonLabelHeight)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)

public:
    [[nodiscard]] static LQMeVacationInfoModel vacationsWithDict(const QJsonObject &dict);

    qint64 askForLeaveId = 0;
    QString reason;
    QString askForDateTime;
    QString startTime;
    QString endTime;
    QString isAudit;
    QString isPass;
    QString isPassDateTime;
    QString isPassReason;
    QString updateTime;
    qint64 userByAuditUserId = 0;
    qint64 userByAskUserId = 0;
    QString nickByAuditUserId;
    QString nickByAskUserId{};
    QString askPhotoPath{};
    QString days{};
    QString type{};
    double reasonLabelHeight = 0;
    double cellHeight = 0;
};
