#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The fields every leave request reply carries, with the row heights its
// list measures from the reason; each list's record adds its own fields.
struct LeaveRequestRecord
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
    Q_PROPERTY(double reasonLabelHeight MEMBER reasonLabelHeight)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)

public:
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
    double reasonLabelHeight = 0;
    double cellHeight = 0;

protected:
    // The reason wraps in a label `inset` narrower than the screen; the row
    // adds `fixedHeight` for everything else it shows.
    void measureReason(double inset, double fixedHeight);
};
