#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One day of a month calendar: its day code and date.
struct LQCheckStatiscsModel
{
    Q_GADGET
    Q_PROPERTY(qint64 teacherId MEMBER teacherId)
    Q_PROPERTY(QString attendanceType MEMBER attendanceType)
    Q_PROPERTY(QString attendanceDate MEMBER attendanceDate)

public:
    [[nodiscard]] static LQCheckStatiscsModel statiscsWithDict(const QJsonObject &dict);

    qint64 teacherId = 0;
    QString attendanceType;
    QString attendanceDate;
};
