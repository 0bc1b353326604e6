#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One passage of a pupil through the gate (machine snapshot or roll call).
struct LQCheckInfoModel
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "physicsId,cellHeight")
    Q_PROPERTY(QString physicsId MEMBER physicsId)
    Q_PROPERTY(QString machineType MEMBER machineType)
    Q_PROPERTY(QString recordTime MEMBER recordTime)
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString machineSignture MEMBER machineSignture)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString parentName MEMBER parentName)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString teacherPhotoPath MEMBER teacherPhotoPath)
    Q_PROPERTY(QString teacherName MEMBER teacherName)
    Q_PROPERTY(qint64 parentsId MEMBER parentsId)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)

public:
    [[nodiscard]] static LQCheckInfoModel checkInfoWithDict(const QJsonObject &dict);
    void contentHandle();

    QString physicsId;
    QString machineType;
    QString recordTime;
    qint64 studentId = 0;
    QString machineSignture;
    QString photoPath;
    QString parentName;
    QString type;
    QString teacherPhotoPath;
    QString teacherName;
    qint64 parentsId = 0;
    double cellHeight = 0;
};
