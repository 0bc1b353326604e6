#pragma once

#include "homework/OCAssignmentDisscussModel.h"
#include "service/OCContentModel.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One pupil's submission to a homework, with its first comments.
struct OCCompleteAssignmentModel
{
    Q_GADGET
    Q_PROPERTY(qint64 assignmentId MEMBER assignmentId)
    Q_PROPERTY(qint64 completaId MEMBER completaId)
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString studentName MEMBER studentName)
    Q_PROPERTY(QString picturePath MEMBER picturePath)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString fewStar MEMBER fewStar)
    Q_PROPERTY(QString reviewContent MEMBER reviewContent)
    Q_PROPERTY(qint64 reviewId MEMBER reviewId)
    Q_PROPERTY(qint64 reviewTeacherId MEMBER reviewTeacherId)
    Q_PROPERTY(QString praiseCount MEMBER praiseCount)
    Q_PROPERTY(qint64 disscussCount MEMBER disscussCount)
    Q_PROPERTY(QList<OCAssignmentDisscussModel> disscussList MEMBER disscussList)
    Q_PROPERTY(QString date MEMBER date)

public:
    qint64 assignmentId = 0;
    qint64 completaId = 0;
    qint64 studentId = 0;
    QString studentName;
    QString picturePath;
    QString content;
    QString fewStar;       // hearts as decimal text; "0" none
    QString reviewContent; // null: not reviewed
    qint64 reviewId = 0;
    qint64 reviewTeacherId = 0;
    QString praiseCount;   // null when the reply had none
    qint64 disscussCount = 0;
    QList<OCAssignmentDisscussModel> disscussList;
    QString date;
    OCContentModel contentModel;
    double cellHeight = 0;
    double contentLabelHeight = 0;
    double contentImageHeight = 0;
    double reviewContentHeight = 0;
    double fewStarContentViewHeight = 0;
    double commentViewHeight = 0;
    bool isChose = false;

    // None when "disscussList" is missing or not a list.
    [[nodiscard]] static std::optional<OCCompleteAssignmentModel> fromReply(const QJsonObject &entry);
    void contentHandle();
    [[nodiscard]] static double textSize(const QString &text);
    // Height of a review line ("      " and the text) within the screen width less 16.
    [[nodiscard]] static double reviewTextSize(const QString &text);
    [[nodiscard]] bool hasVideo() const;
    // Hearts given by a review after the layout step: the star area opens or
    // closes with them and the row's height follows, so the stars show at once.
    void setReviewedHearts(const QString &hearts);
    // The star area's height for a hearts text: none for "0" or no hearts.
    [[nodiscard]] static double starAreaHeight(const QString &hearts);
};
Q_DECLARE_METATYPE(OCCompleteAssignmentModel)
