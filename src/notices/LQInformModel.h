#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

// One system notice addressed to the signed-in user.
struct LQInformModel
{
    Q_GADGET
    Q_PROPERTY(QString noticeId MEMBER noticeId)
    Q_PROPERTY(QString noticeTitle MEMBER noticeTitle)
    Q_PROPERTY(QString noticeDatetime MEMBER noticeDatetime)
    Q_PROPERTY(QString remark MEMBER remark)

public:
    QString noticeId;
    QString noticeTitle;
    QString noticeDatetime;
    QString remark;

    using Success = std::function<void(const QList<LQInformModel> &notices)>;
    using Failure = std::function<void(const platform::Error &error)>;
    // "notice_getNotices.action". At most one block runs, on the main thread;
    // without class and school the failure is -1000 "老师没交班级" and
    // nothing is sent.
    static void getCurrentInformArray(Success success, Failure failure);

    static inline const QString kAction = QStringLiteral("notice_getNotices.action");
    static inline const QString kNoClassMessage = QStringLiteral("老师没交班级");
    static constexpr int kNoClassCode = -1000;
};
Q_DECLARE_METATYPE(LQInformModel)
