#pragma once

#include <QJsonObject>
#include <QString>

// One comment of a submission in its detail screen.
struct LQTaskInfoCommentModel
{
    QString completaId;
    QString contents;
    quint64 userId = 0;
    QString picturePath;
    QString nick;
    QString discussDatetime;
    quint64 discussAssignmentsId = 0;
    double cellHeight = 0;
    double contentsHeight = 0;

    // Keys that are not fields are ignored; the heights are computed at once.
    [[nodiscard]] static LQTaskInfoCommentModel infoCommentWithDict(const QJsonObject &dict);
    void contentHandle();
    [[nodiscard]] static double textSize(const QString &text);
};
