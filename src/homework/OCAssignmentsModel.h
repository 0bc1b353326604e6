#pragma once

#include "service/OCContentModel.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// One homework published to one class.
struct OCAssignmentsModel
{
    Q_GADGET
    Q_PROPERTY(qint64 assignmentId MEMBER assignmentId)
    Q_PROPERTY(qint64 classId MEMBER classId)
    Q_PROPERTY(qint64 completaCount MEMBER completaCount)
    Q_PROPERTY(qint64 teacherId MEMBER teacherId)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString assignmentType MEMBER assignmentType)
    Q_PROPERTY(bool isChose MEMBER isChose)

public:
    qint64 assignmentId = 0;
    qint64 classId = 0;
    qint64 completaCount = 0;
    qint64 teacherId = 0;
    QString content;
    QString date;
    QString assignmentType;
    bool isChose = false;
    OCContentModel contentModel;
    float cellHeight = 0;
    float contentLabelHeight = 0;
    float contentImageHeight = 0;

    // A record of a reply entry; none when a required field is missing or of the wrong kind.
    [[nodiscard]] static std::optional<OCAssignmentsModel> fromReply(const QJsonObject &entry);
    // Decodes `content` and computes the row heights once.
    void contentHandle();
    [[nodiscard]] static double textSize(const QString &text);
    [[nodiscard]] bool hasVideo() const;
};
Q_DECLARE_METATYPE(OCAssignmentsModel)
