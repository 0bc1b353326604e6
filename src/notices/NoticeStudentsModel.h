#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One pupil's read state inside a class notice.
struct NoticeStudentsModel
{
    Q_GADGET
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString studentName MEMBER studentName)
    Q_PROPERTY(QString studentNo MEMBER studentNo)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(QString userName MEMBER userName)

public:
    qint64 studentId = 0;
    QString studentName;
    QString studentNo;
    bool flag = false; // a parent has read the notice
    QString userName;  // the parent's mobile number

    [[nodiscard]] static NoticeStudentsModel studentsWithDict(const QJsonObject &dict);

    [[nodiscard]] bool operator==(const NoticeStudentsModel &other) const = default;
};
Q_DECLARE_METATYPE(NoticeStudentsModel)
