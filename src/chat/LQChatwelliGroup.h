#pragma once

#include "store/HSTable.h"

#include <QString>

// A family group the teacher asked the school server not to alert of; the id
// as the server gave it.
struct LQChatwelliGroup : HSTable<LQChatwelliGroup>
{
    Q_GADGET
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(bool isBlock MEMBER isBlock)

public:
    QString groupId;
    bool isBlock = false;

    static QString hs_primaryKey() { return QStringLiteral("groupId"); }
};
