#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One discussion entry of a camera.
struct CamerDiscussModel
{
    Q_GADGET
    Q_PROPERTY(qint64 discussCount MEMBER discussCount)
    Q_PROPERTY(QString discussId MEMBER discussId)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString discussTime MEMBER discussTime)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QString userNick MEMBER userNick)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(QString refUserId MEMBER refUserId)
    Q_PROPERTY(QString refNick MEMBER refNick)
    Q_PROPERTY(QString refDiscussId MEMBER refDiscussId)
    Q_PROPERTY(double cellHeight MEMBER cellHeight)

public:
    qint64 discussCount = 0; // the camera's total, the same in every entry of a reply
    QString discussId;
    QString content;
    QString discussTime;
    QString userId;
    QString userNick;
    QString picturePath; // never filled
    QString refUserId;
    QString refNick;
    QString refDiscussId;
    double cellHeight = 0; // never set
};

Q_DECLARE_METATYPE(CamerDiscussModel)
