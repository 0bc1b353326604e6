#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// One recorded lesson as the live server lists it, filled by key name;
// keys it has no field for are dropped.
struct LQRecommendClassModel
{
    Q_GADGET
    Q_PROPERTY(QString recordId MEMBER recordId)
    Q_PROPERTY(QString recordTitle MEMBER recordTitle)
    Q_PROPERTY(QString recordName MEMBER recordName)
    Q_PROPERTY(QString recordPerson MEMBER recordPerson)
    Q_PROPERTY(QString recordPhoto MEMBER recordPhoto)
    Q_PROPERTY(QString recordPath MEMBER recordPath)
    Q_PROPERTY(QString jumpUrl MEMBER jumpUrl)
    Q_PROPERTY(QString publishTime MEMBER publishTime)
    Q_PROPERTY(qint64 hits MEMBER hits)
    Q_PROPERTY(qint64 praiseCount MEMBER praiseCount)
    Q_PROPERTY(QString tagName MEMBER tagName)
    Q_PROPERTY(QString allowShare MEMBER allowShare)

public:
    QString recordId;
    QString recordTitle;
    QString recordName;
    QString recordPerson;
    QString recordPhoto;
    QString recordPath;
    QString jumpUrl;
    QString publishTime;
    qint64 hits = 0;
    qint64 praiseCount = 0;
    QString tagName;
    QString allowShare;

    [[nodiscard]] static LQRecommendClassModel recommendWithDict(const QJsonObject &dict);
    // The video's address: the record's path, else its jump address.
    [[nodiscard]] QString videoAddress() const { return recordPath.isEmpty() ? jumpUrl : recordPath; }
};
