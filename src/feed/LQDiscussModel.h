#pragma once

#include <QList>
#include <QString>

#include <memory>

class LQFriendModel;
class QJsonObject;

// A name inside a prepared comment text: where it lies (UTF-16 units) and
// "userId:nick" of the person.
struct DiscussModelLink
{
    qsizetype location = 0;
    qsizetype length = 0;
    QString linkKey;
};

// One comment or reply of a class-circle post, with its text prepared for
// the feed row ("A: hi", "A 回复 B: hi") or the detail row ("回复 B: hi").
class LQDiscussModel
{
public:
    QString contents;
    QString discussDatetime;
    QString discussId;
    QString nick;
    QString picturePath;
    QString refDiscussId;
    QString refUserId;
    QString refNick;
    QString talkRecordId;
    QString userId;
    std::weak_ptr<LQFriendModel> refFriendModel;

    double cellHeight = 0;
    double labelHeight = 0;
    QString attriString; // the prepared text, drawn as plain text
    QList<DiscussModelLink> linkArray;

    [[nodiscard]] static LQDiscussModel discussWithDict(const QJsonObject &dict);
    // Where web addresses ("http://", "https://" or "www.") lie in `text`;
    // their keys are empty, as they name nobody.
    [[nodiscard]] static QList<DiscussModelLink> webAddressRanges(const QString &text);
    // The feed form and its row height (width of the screen less 24).
    void discussModelHandel();
    // The detail form and its heights.
    void contentHandleForDetailVC();

    // A reply names the person answered; one whose name or id came empty (an
    // answered comment that is gone) reads as a plain comment, never "回复 :".
    [[nodiscard]] bool isReply() const { return !refNick.trimmed().isEmpty() && !refUserId.isEmpty(); }
};
