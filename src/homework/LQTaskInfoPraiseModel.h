#pragma once

#include <QJsonObject>
#include <QString>

// One praise of a submission in its detail screen.
struct LQTaskInfoPraiseModel
{
    quint64 praiseAssignmentsId = 0;
    QString datetime;
    QString nick;
    QString picturePath;
    QString completaId;
    quint64 userId = 0;

    // Keys that are not fields are ignored.
    [[nodiscard]] static LQTaskInfoPraiseModel infoPraiseWithDict(const QJsonObject &dict);
};
