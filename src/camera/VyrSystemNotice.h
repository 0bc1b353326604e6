#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

// A system notice of the camera cloud; archivable under its nine keys and
// equal to another notice when both have the same (non-null) id.
struct VyrSystemNotice
{
    Q_GADGET
    Q_PROPERTY(int noticeCmd MEMBER noticeCmd)
    Q_PROPERTY(QString noticeId MEMBER noticeId)
    Q_PROPERTY(QString noticeKindId MEMBER noticeKindId)
    Q_PROPERTY(QString noticeKindName MEMBER noticeKindName)
    Q_PROPERTY(QString noticeGroupId MEMBER noticeGroupId)
    Q_PROPERTY(QString noticeTitle MEMBER noticeTitle)
    Q_PROPERTY(QString noticeContent MEMBER noticeContent)
    Q_PROPERTY(QString noticeDateTime MEMBER noticeDateTime)
    Q_PROPERTY(bool unRead MEMBER unRead)

public:
    int noticeCmd = 0;
    QString noticeId;
    QString noticeKindId;
    QString noticeKindName;
    QString noticeGroupId;
    QString noticeTitle;
    QString noticeContent;
    QString noticeDateTime;
    bool unRead = false;

    [[nodiscard]] QJsonObject encodeWithCoder() const;
    [[nodiscard]] static VyrSystemNotice initWithCoder(const QJsonObject &coder);
    [[nodiscard]] bool isEqual(const VyrSystemNotice &other) const;
    [[nodiscard]] bool operator==(const VyrSystemNotice &other) const { return isEqual(other); }
};

Q_DECLARE_METATYPE(VyrSystemNotice)
