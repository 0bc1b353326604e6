#pragma once

#include "chat/LQChatwelliStudent.h"

#include <QList>
#include <QString>

// The contact section of one class, in memory only; shared between the
// contact cache and the contacts screen, which opens and closes it.
struct LQChatwelliSection
{
    QList<LQChatwelliStudent> students; // replaced whole by each answer
    bool isExpand = false;
    QString sectionName;
    qint64 classId = 0;
};
