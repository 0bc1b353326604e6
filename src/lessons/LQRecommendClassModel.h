#pragma once

#include "service/RecordedVideo.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// One recorded lesson as the live server recommends it, filled by key name;
// keys it has no field for are dropped. It keeps its own extra fields: the
// recommended list shows the teacher, the tag and the share right, which
// the live screens' records do not carry.
struct LQRecommendClassModel : RecordedVideo
{
    Q_GADGET
    Q_PROPERTY(QString recordPerson MEMBER recordPerson)
    Q_PROPERTY(QString tagName MEMBER tagName)
    Q_PROPERTY(QString allowShare MEMBER allowShare)

public:
    QString recordPerson;
    QString tagName;
    QString allowShare;

    [[nodiscard]] static LQRecommendClassModel recommendWithDict(const QJsonObject &dict);
};
