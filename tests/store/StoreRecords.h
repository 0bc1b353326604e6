#pragma once

// Record classes the store tests write: one per shape of description.

#include "store/HSTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Every stored kind, keyed by text.
struct StoreContact : HSTable<StoreContact>
{
    Q_GADGET
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(qint64 roleId MEMBER roleId)
    Q_PROPERTY(QVariant userId MEMBER userId)
    Q_PROPERTY(QString userName MEMBER userName)
    Q_PROPERTY(double score MEMBER score)
    Q_PROPERTY(float ratio MEMBER ratio)
    Q_PROPERTY(bool isTeacher MEMBER isTeacher)
    Q_PROPERTY(short level MEMBER level)
    Q_PROPERTY(int seat MEMBER seat)
    Q_PROPERTY(QByteArray photo MEMBER photo)
    Q_PROPERTY(QDateTime lastSeen MEMBER lastSeen)
public:
    QString nick;
    qint64 roleId = 0;
    QVariant userId;
    QString userName;
    double score = 0;
    float ratio = 0;
    bool isTeacher = false;
    short level = 0;
    int seat = 0;
    QByteArray photo;
    QDateTime lastSeen;

    static QString hs_primaryKey() { return QStringLiteral("userName"); }
};

// A composite key, in the order given (not declaration order).
struct StoreEnrolment : HSTable<StoreEnrolment>
{
    Q_GADGET
    Q_PROPERTY(QString className MEMBER className)
    Q_PROPERTY(int studentId MEMBER studentId)
    Q_PROPERTY(qint64 classId MEMBER classId)
    Q_PROPERTY(QDateTime joined MEMBER joined)
public:
    QString className;
    int studentId = 0;
    qint64 classId = 0;
    QDateTime joined;

    static QStringList hs_compositeKeys()
    {
        return {QStringLiteral("classId"), QStringLiteral("studentId")};
    }
};

// No key: the table gets a "rowid" key column.
struct StoreNote : HSTable<StoreNote>
{
    Q_GADGET
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(double weight MEMBER weight)
public:
    QString text;
    double weight = 0;
};

// The chat cache's blocked-group record.
struct StoreGroup : HSTable<StoreGroup>
{
    Q_GADGET
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(bool isBlock MEMBER isBlock)
public:
    QString groupId;
    bool isBlock = false;

    static QString hs_primaryKey() { return QStringLiteral("groupId"); }
};

// The key column takes another name than its field.
struct StoreMapped : HSTable<StoreMapped>
{
    Q_GADGET
    Q_PROPERTY(QString groupId MEMBER groupId)
    Q_PROPERTY(QString title MEMBER title)
public:
    QString groupId;
    QString title;

    static QString hs_primaryKey() { return QStringLiteral("groupId"); }
    static QHash<QString, QString> hs_keyMapper()
    {
        return {{QStringLiteral("groupId"), QStringLiteral("group_id")}};
    }
};

// The key names a field that is not stored: the class cannot be stored.
struct StoreBadKey : HSTable<StoreBadKey>
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QStringList tags MEMBER tags)
public:
    QString name;
    QStringList tags;

    static QString hs_primaryKey() { return QStringLiteral("tags"); }
};

// Fields that never become columns.
struct StoreSkips : HSTable<StoreSkips>
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString shown READ shown)
    Q_PROPERTY(QPoint where MEMBER where)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(QVariantMap extra MEMBER extra)
public:
    QString name;
    QPoint where;
    QStringList tags;
    QVariantMap extra;
    [[nodiscard]] QString shown() const { return name; }
};

// An empty composite key means no key.
struct StoreEmptyKey : HSTable<StoreEmptyKey>
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
public:
    QString name;

    static QStringList hs_compositeKeys() { return {}; }
    static QString hs_primaryKey() { return QStringLiteral("name"); }
};

// A record type that gained fields after its table was made.
struct StorePupil : HSTable<StorePupil>
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int age MEMBER age)
    Q_PROPERTY(QString nickname MEMBER nickname)
    Q_PROPERTY(QByteArray photo MEMBER photo)
public:
    QString name;
    int age = 0;
    QString nickname;
    QByteArray photo;

    static QString hs_primaryKey() { return QStringLiteral("name"); }
};

// Used by nothing before clearTable.
struct StoreNeverUsed : HSTable<StoreNeverUsed>
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
public:
    QString name;
};

// Kept in a file of its own rather than the default.
struct StoreOwnFile : HSTable<StoreOwnFile>
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
public:
    QString name;

    static QString hs_primaryKey() { return QStringLiteral("name"); }
    static QString hs_databaseName() { return QStringLiteral("own-file.db"); }
};
