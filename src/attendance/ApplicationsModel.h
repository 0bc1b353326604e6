/*
 * Holds the texts of a request and two heights derived from them. Fill in reason first, then call
 * contentHandle(), then hand the model to a cell.
 */
#pragma once

#include <QMetaType>
#include <QSizeF>
#include <QString>

// One leave request as the approver sees it, with its row heights.
struct ApplicationsModel
{
    // The properties make the fields reachable by name through the meta-object. The class info
    // lists the two heights, which contentHandle() computes.
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "cellHeight,applicationReasonLabelHigh")
    Q_PROPERTY(double cellHeight MEMBER cellHeight)
    Q_PROPERTY(double applicationReasonLabelHigh MEMBER applicationReasonLabelHigh)
    Q_PROPERTY(QString askForLeaveId MEMBER askForLeaveId)
    Q_PROPERTY(QString userByAskUserId MEMBER userByAskUserId)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(QString startTime MEMBER startTime)
    Q_PROPERTY(QString endTime MEMBER endTime)
    Q_PROPERTY(QString askForDateTime MEMBER askForDateTime)
    Q_PROPERTY(QString isPass MEMBER isPass)
    Q_PROPERTY(QString isPassDateTime MEMBER isPassDateTime)
    Q_PROPERTY(QString userByAuditUserId MEMBER userByAuditUserId)
    Q_PROPERTY(QString nickByAuditUserId MEMBER nickByAuditUserId)
    Q_PROPERTY(QString isPassReason MEMBER isPassReason)
    Q_PROPERTY(QString askName MEMBER askName)
    Q_PROPERTY(QString askPhotoPath MEMBER askPhotoPath)

public:
    // Reason height at 14 pt within screen width - 126; row height = that + 122.
    void contentHandle();
    // The width returned is the available one, not that of the text; an empty text has height 0.
    [[nodiscard]] QSizeF textSize(const QString &text) const;

    // Both stay 0 until contentHandle() runs, and go stale if reason changes afterwards.
    double cellHeight = 0;
    double applicationReasonLabelHigh = 0;
    QString askForLeaveId;
    QString userByAskUserId;
    QString reason;
    QString startTime;
    QString endTime;
    QString askForDateTime;
    // ApplicationRecordCell takes "Y" or "y" as agreed.
    QString isPass;
    QString isPassDateTime;
    QString userByAuditUserId;
    QString nickByAuditUserId;
    QString isPassReason;
    QString askName;
    QString askPhotoPath;
};
