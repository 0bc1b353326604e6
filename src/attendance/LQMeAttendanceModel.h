#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One passage of a teacher through the gate (machine snapshot or roll call).
struct LQMeAttendanceModel
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "physicsId,cellHeight")
    Q_PROPERTY(QString physicsId MEMBER physicsId)
    Q_PROPERTY(QString machineType MEMBER machineType)
    Q_PROPERTY(QString recordTime MEMBER recordTime)
    Q_PROPERTY(qint64 teacherId MEMBER teacherId)
    Q_PROPERTY(QString machineSignture MEMBER machineSignture)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString parentName MEMBER parentName)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString directorPhotoPath MEMBER directorPhotoPath)
    Q_PROPERTY(QString directorName MEMBER directorName)
    Q_PROPERTY(qint64 parentsId MEMBER parentsId)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)

public:
    [[nodiscard]] static LQMeAttendanceModel checkInfoWithDict(const QJsonObject &dict);
    // 86 for a roll call ("ELECTRON"), else screen width / 1.5 + 60.
    void contentHandle();

    QString physicsId;
    QString machineType;
    QString recordTime;
    qint64 teacherId = 0;
    QString machineSignture;
    QString photoPath;
    QString parentName;
    QString type;
    QString directorPhotoPath;
    QString directorName;
    qint64 parentsId = 0;
    double cellHeight = 0;
};
