#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One pupil inside a notice of the compact list (no parent number).
struct LQNoticeStudentsModel
{
    Q_GADGET
    Q_PROPERTY(qint64 studentId MEMBER studentId)
    Q_PROPERTY(QString studentName MEMBER studentName)
    Q_PROPERTY(QString studentNo MEMBER studentNo)
    Q_PROPERTY(bool flag MEMBER flag)

public:
    qint64 studentId = 0;
    QString studentName;
    QString studentNo;
    bool flag = false;

    [[nodiscard]] bool operator==(const LQNoticeStudentsModel &other) const = default;
};
Q_DECLARE_METATYPE(LQNoticeStudentsModel)

// A class notice of the compact list: one row holds text, pictures and pupils.
struct LQNoticeModel
{
    Q_GADGET
    Q_PROPERTY(qint64 noticeId MEMBER noticeId)
    Q_PROPERTY(QString noticeTitle MEMBER noticeTitle)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString noticeDatetime MEMBER noticeDatetime)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QString remark MEMBER remark)
    Q_PROPERTY(int knowCount MEMBER knowCount)
    Q_PROPERTY(int studentCount MEMBER studentCount)
    Q_PROPERTY(QList<LQNoticeStudentsModel> students MEMBER students)

public:
    qint64 noticeId = 0;
    QString noticeTitle;
    QString content;
    QString noticeDatetime;
    QString author;
    QString remark;
    int knowCount = 0;
    int studentCount = 0;
    QList<LQNoticeStudentsModel> students;

    QString contentString;
    QStringList contentImageArray;
    std::optional<QStringList> contentThumbnailArray;
    double contentLabelHeight = 0;
    double contentImageHeight = 0;
    double commentViewHeight = 0;
    double cellHeight = 0;

    // Without "content" the remark is the body; without either nothing is
    // derived and the row takes no room.
    [[nodiscard]] static LQNoticeModel noticeWithDict(const QJsonObject &dict);
};
Q_DECLARE_METATYPE(LQNoticeModel)
