#pragma once

#include "service/OCContentModel.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

// A school-affair notice as a teacher's list row shows it.
struct OCClassNoticeModel
{
    Q_GADGET
    Q_PROPERTY(qint64 schoolAffairId MEMBER schoolAffairId)
    Q_PROPERTY(qint64 sendUserId MEMBER sendUserId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString datetime MEMBER datetime)
    Q_PROPERTY(QString digest MEMBER digest)
    Q_PROPERTY(QString sendUserName MEMBER sendUserName)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString photoPath MEMBER photoPath)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(bool isSelf MEMBER isSelf)

public:
    qint64 schoolAffairId = 0; // 0: none given
    qint64 sendUserId = 0;
    QString title;
    QString datetime;
    QString digest;
    QString sendUserName;
    QString content;
    QString photoPath;
    bool flag = false;   // acknowledged by the signed-in user
    bool isSelf = false; // sent by the signed-in user

    OCContentModel contentModel;
    double cellHeight = 0;
    double contentTextHeight = 0;
    double imageContentViewHeight = 0;

    // Text height (rounded up) of a text laid out within a width.
    using TextMeasure = std::function<double(const QString &text, double width)>;
    // 16-point system font, words wrapped.
    [[nodiscard]] static TextMeasure defaultMeasure();

    void calcCellHeight();
    void calcCellHeight(double screenWidth, const TextMeasure &measure);

    // Maps one reply element, parses its body and measures it; none for an
    // element that is not an object.
    [[nodiscard]] static std::optional<OCClassNoticeModel> fromReply(const QJsonValue &element);
};
Q_DECLARE_METATYPE(OCClassNoticeModel)
