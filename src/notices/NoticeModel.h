#pragma once

#include "notices/NoticeStudentsModel.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// A class notice as the server lists it, whichever list shows it, with the
// text and pictures a row shows of its body. The lists' pupils and row
// heights differ, so each list's record adds its own.
struct ClassNoticeRecord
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

public:
    qint64 noticeId = 0;
    QString noticeTitle;
    QString content;
    QString noticeDatetime;
    QString author;
    QString remark;
    int knowCount = 0;
    int studentCount = 0;

    // Derived from the body.
    QStringList contentImageArray;
    std::optional<QStringList> contentThumbnailArray; // none for the array form
    QString contentString;
    double cellHeight = 0;
    double contentLabelHeight = 0;
    double contentImageHeight = 0;

    // The text and pictures a row shows of `body` (the content, or what
    // stands in for it) and their heights; the row's height is the list's.
    void showBody(const QString &body);
};

// A class notice as the class-notice list shows it: with the pupils' parents'
// numbers and the row heights, measured once.
struct NoticeModel : ClassNoticeRecord
{
    Q_GADGET
    Q_PROPERTY(QList<NoticeStudentsModel> students MEMBER students)

public:
    QList<NoticeStudentsModel> students;

    bool opened = false;
    double studentsViewHeight = 0;

    [[nodiscard]] bool isOpened() const { return opened; }

    [[nodiscard]] static NoticeModel noticeWithDict(const QJsonObject &dict);
    void contentHandle();
    // Size of the text in the 14.05-point system font within the screen's
    // width less 60.
    [[nodiscard]] static double textSize(const QString &text);

    // The body's words and pictures, in either of its forms.
    struct Body
    {
        QString text;
        QStringList images;
        std::optional<QStringList> thumbnails;
    };
    [[nodiscard]] static Body readBody(const QString &content);
    // The body as a row shows it: pictures alone read as the picture-notice
    // text, nothing at all as the no-content text.
    [[nodiscard]] static Body shownBody(const QString &content);
    // 40 points a row of four pupils, plus 4; 0 without pupils.
    [[nodiscard]] static double pupilGridHeight(qsizetype pupils);

    static inline const QString kPictureNoticeText = QStringLiteral("图片通知");
    static inline const QString kNoContentText = QStringLiteral("没有通知内容");
};
Q_DECLARE_METATYPE(NoticeModel)

// Marks the read-status row of a notice in the list's rows.
struct NoticeSendStatuModel
{
    qint64 noticeId = 0;
};
