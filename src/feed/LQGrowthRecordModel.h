#pragma once

#include "service/LQSmallVideoModel.h"

#include <QString>
#include <QStringList>

#include <optional>

class QJsonObject;

// One post of a person's growth record, laid out for the record's timeline row.
// It keeps its own fields rather than sharing the class-circle post's: its row
// shows no comments, praise count, rights or freeze, and is sized on its own.
class LQGrowthRecordModel
{
public:
    QString content;
    QString datetime;
    QString nick;
    QString userId;
    QString talkRecordId;
    QString picturePath;
    bool alreadyPraise = false;
    QString videoThumbnail;
    std::optional<LQSmallVideoModel> videoModel;
    QStringList contentImageArray;
    QStringList contentThumbnailArray;
    QString contentString;
    double cellHeight = 0;
    double contentLabelHeight = 0;
    double contentImageHeight = 0;

    [[nodiscard]] static LQGrowthRecordModel modelWithDict(const QJsonObject &dict);
    void contentHandle();
    void calcSize();
    // The row's date: "H:m" today, "M/d" this year, "yy/M/d" before.
    [[nodiscard]] static QString shortDate(const QString &datetime);
};
