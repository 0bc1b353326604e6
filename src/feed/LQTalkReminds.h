#pragma once

#include "service/OCContentModel.h"

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>

// One reminder of the class circle: somebody liked or commented on a post
// of the signed-in user. Every field is optional.
struct LQTalkReminds
{
    Q_GADGET
    Q_PROPERTY(QJsonValue remindId MEMBER remindId)
    Q_PROPERTY(QString dateTime MEMBER dateTime)
    Q_PROPERTY(QJsonValue disPraiseId MEMBER disPraiseId)
    Q_PROPERTY(QString pushType MEMBER pushType)
    Q_PROPERTY(QString nick MEMBER nick)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(QString disContent MEMBER disContent)
    Q_PROPERTY(QJsonValue content MEMBER content)
    Q_PROPERTY(QJsonValue refDiscussId MEMBER refDiscussId)
    Q_PROPERTY(QJsonValue talkRecordId MEMBER talkRecordId)

public:
    QJsonValue remindId;
    QString dateTime;
    QJsonValue disPraiseId;
    QString pushType;
    QString nick;
    QString picturePath;
    QString disContent;
    QJsonValue content;
    QJsonValue refDiscussId;
    QJsonValue talkRecordId;
    // Made from `content` when it is text; not mapped.
    std::optional<OCContentModel> contentModel;

    // Nothing when the element is not an object.
    [[nodiscard]] static std::optional<LQTalkReminds> initWithDictionary(const QJsonValue &dictionary);
    [[nodiscard]] static bool hasNumber(const QJsonValue &value) { return value.isDouble() || value.isString(); }
    [[nodiscard]] static qint64 number(const QJsonValue &value)
    {
        return value.isString() ? value.toString().toLongLong() : value.toInteger();
    }
};

Q_DECLARE_METATYPE(LQTalkReminds)
