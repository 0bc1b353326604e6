#pragma once

#include <QMetaType>
#include <QString>

// A short-video attachment as rich-content bodies carry it. The short-video
// screens add their own fields here.
struct LQSmallVideoModel
{
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString groupName MEMBER groupName)
    Q_PROPERTY(QString fileId MEMBER fileId)
    Q_PROPERTY(QString videoThumbnail MEMBER videoThumbnail)
    Q_PROPERTY(QString videoPath MEMBER videoPath)

public:
    QString url;            // download base of the video file server
    QString groupName;      // storage group from the upload reply
    QString fileId;         // stored file name from the upload reply
    QString videoThumbnail; // cover picture address
    QString videoPath;      // base, group and file joined by single slashes

    [[nodiscard]] bool operator==(const LQSmallVideoModel &other) const = default;
};

Q_DECLARE_METATYPE(LQSmallVideoModel)
