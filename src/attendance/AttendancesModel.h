/*
 * A plain value type whose fields Qt's meta-object system can reach by name; the day overview
 * draws a row from it and rewrites it when an absent person is signed in.
 */
#pragma once

#include <QMetaType>
#include <QString>

// One person's attendance of one day, from the day overview's present or absent list.
struct AttendancesModel
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "isAttendance")
    Q_PROPERTY(bool isAttendance MEMBER isAttendance)
    Q_PROPERTY(QString stuOrTeacherId MEMBER stuOrTeacherId)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString stuOrTeacherName MEMBER stuOrTeacherName)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString machineType MEMBER machineType)
    Q_PROPERTY(QString recordTime MEMBER recordTime)

public:
    // Decides between a row with a sign-in button (false) and one that opens the day's records
    // (true).
    bool isAttendance = false;
    QString stuOrTeacherId;
    QString photoPath;
    QString stuOrTeacherName;
    QString type;
    QString machineType;
    QString recordTime;
};
