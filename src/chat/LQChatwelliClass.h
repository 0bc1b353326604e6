#pragma once

#include "store/HSTable.h"

#include <QString>

// One class of the signed-in teacher, written at each class-list load.
struct LQChatwelliClass : HSTable<LQChatwelliClass>
{
    Q_GADGET
    Q_PROPERTY(QString className MEMBER className)
    Q_PROPERTY(qint64 classId MEMBER classId)
    Q_PROPERTY(bool isExpanded MEMBER isExpanded)

public:
    QString className;
    qint64 classId = 0;
    bool isExpanded = false;

    static QString hs_primaryKey() { return QStringLiteral("classId"); }
};
