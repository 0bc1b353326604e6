#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The fields every gate record reply carries, whoever passed; each list's
// record adds who passed and who called the roll.
struct GatePassageRecord
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "physicsId,cellHeight")
    Q_PROPERTY(QString physicsId MEMBER physicsId)
    Q_PROPERTY(QString machineType MEMBER machineType)
    Q_PROPERTY(QString recordTime MEMBER recordTime)
    Q_PROPERTY(QString machineSignture MEMBER machineSignture)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString parentName MEMBER parentName)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(qint64 parentsId MEMBER parentsId)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)

public:
    // 86 for a roll call ("ELECTRON"), else screen width / 1.5 + 60.
    void contentHandle();

    QString physicsId;
    QString machineType;
    QString recordTime;
    QString machineSignture;
    QString photoPath;
    QString parentName;
    QString type;
    qint64 parentsId = 0;
    double cellHeight = 0;

protected:
    // The reply's "id" (a number or text) as the record's id text, and the row height.
    void finishFromReply(const QJsonObject &dict);
};
