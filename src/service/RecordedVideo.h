#pragma once

#include <QObject>
#include <QString>

// What the live server says of every recorded video, whichever list it
// comes in (recommended lessons, replays, the watch history); each list's
// record adds the keys its own screen shows.
struct RecordedVideo
{
    Q_GADGET
    Q_PROPERTY(QString recordId MEMBER recordId)
    Q_PROPERTY(QString recordTitle MEMBER recordTitle)
    Q_PROPERTY(QString recordName MEMBER recordName)
    Q_PROPERTY(QString recordPhoto MEMBER recordPhoto)
    Q_PROPERTY(QString recordPath MEMBER recordPath)
    Q_PROPERTY(QString jumpUrl MEMBER jumpUrl)
    Q_PROPERTY(QString publishTime MEMBER publishTime)
    Q_PROPERTY(qint64 hits MEMBER hits)
    Q_PROPERTY(qint64 praiseCount MEMBER praiseCount)

public:
    QString recordId;
    QString recordTitle;
    QString recordName;
    QString recordPhoto;
    QString recordPath;
    QString jumpUrl;
    QString publishTime;
    qint64 hits = 0; // times played
    qint64 praiseCount = 0;

    // The video's address: the record's path, else its jump address.
    [[nodiscard]] QString videoAddress() const { return recordPath.isEmpty() ? jumpUrl : recordPath; }
};
