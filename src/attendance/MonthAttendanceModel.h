/*
 * Carries one person's month totals as text, which the cell inserts into its labels without any
 * arithmetic.
 */
#pragma once

#include <QMetaType>
#include <QString>

// One person's totals of the current month.
struct MonthAttendanceModel
{
    // Exposes the properties to Qt's meta-object system while the struct stays a copyable value
    // that fits in a QList.
    Q_GADGET
    Q_PROPERTY(QString stuOrTeacherId MEMBER stuOrTeacherId)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString stuOrTeacherName MEMBER stuOrTeacherName)
    Q_PROPERTY(QString late MEMBER late)
    Q_PROPERTY(QString early MEMBER early)
    Q_PROPERTY(QString leave MEMBER leave)
    Q_PROPERTY(QString truancy MEMBER truancy)
    Q_PROPERTY(QString normal MEMBER normal)
    Q_PROPERTY(QString rate MEMBER rate)

public:
    // Passed on as studentId or teacherId, depending on the group listed.
    QString stuOrTeacherId;
    QString photoPath;
    QString stuOrTeacherName;
    QString late;
    QString early;
    QString leave;
    QString truancy;
    QString normal;
    QString rate;
};
