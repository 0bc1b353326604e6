/*
 * Holds one pupil as a plain record whose fields start at zero or empty and are exposed as Qt
 * properties, with studentId as the table's key.
 */
#pragma once

#include "store/HSTable.h"

#include <QString>

// A pupil and the messaging group of the pupil's family.
struct LQChatwelliStudent : HSTable<LQChatwelliStudent>
{
    Q_GADGET
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(QString studentName MEMBER studentName)
    Q_PROPERTY(qint64 classId MEMBER classId)
    Q_PROPERTY(QString className MEMBER className)

public:
    qint64 studentId = 0;
    // May be empty; the contacts screen then shows a message instead of opening a chat.
    QString groupId;
    QString photoPath;
    QString studentName;
    qint64 classId = 0;
    QString className;

    static QString hs_primaryKey() { return QStringLiteral("studentId"); }
};
