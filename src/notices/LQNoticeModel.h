#pragma once

#include "notices/NoticeModel.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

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
struct LQNoticeModel : ClassNoticeRecord
{
    Q_GADGET
    Q_PROPERTY(QList<LQNoticeStudentsModel> students MEMBER students)

public:
    QList<LQNoticeStudentsModel> students;

    double commentViewHeight = 0;

    // Without "content" the remark is the body; without either nothing is
    // derived and the row takes no room.
    [[nodiscard]] static LQNoticeModel noticeWithDict(const QJsonObject &dict);
};
Q_DECLARE_METATYPE(LQNoticeModel)
