#pragma once

// Small records shaped like the app's: string fields filled by name, a nested
// record list, and fields kept out of the reply mapping.
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct TestSchool
{
    Q_GADGET
    Q_PROPERTY(QString schoolId MEMBER schoolId)
    Q_PROPERTY(QString schoolName MEMBER schoolName)

public:
    QString schoolId;
    QString schoolName;
    bool operator==(const TestSchool &) const = default;
};

struct TestUser
{
    Q_GADGET
    Q_CLASSINFO("RecordMapperSkip", "localPicturePath")
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString praiseCount MEMBER praiseCount)
    Q_PROPERTY(QString schoolId MEMBER schoolId)
    Q_PROPERTY(QList<TestSchool> schools MEMBER schools)
    Q_PROPERTY(TestSchool mainSchool MEMBER mainSchool)
    Q_PROPERTY(QString localPicturePath MEMBER localPicturePath)

public:
    QString nick;
    QString praiseCount;
    QString schoolId;
    QList<TestSchool> schools;
    TestSchool mainSchool;
    QString localPicturePath;
    bool operator==(const TestUser &) const = default;
};

// Non-string fields some replies carry ("flag" read as a boolean, counts).
struct TestTyped
{
    Q_GADGET
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(double rate MEMBER rate)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(QJsonObject extra MEMBER extra)

public:
    bool flag = false;
    int count = -1;
    qint64 id = -1;
    double rate = -1;
    QStringList tags;
    QJsonObject extra;
    bool operator==(const TestTyped &) const = default;
};
