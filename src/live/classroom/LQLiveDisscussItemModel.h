#pragma once

#include <QString>

#include <memory>

class QTextDocument;

// One line of a live chat: a chat message with the sender's role icon and
// name, a notice that somebody joined or left, or one that lines of the room
// were lost on the way (its text the content). It lays its text out once
// to know its row height. Names and texts from the room are inserted as plain
// text, never read as markup.
class LQLiveDisscussItemModel final
{
public:
    enum Type { Chat = 0, Joined = 1, Left = 2, Like = 3, Dropped = 4 };
    enum Role { NoRole = 0, Parent = 1, Teacher = 2, Director = 3 };

    // The three role prefixes of names in a room, each four characters long.
    static inline const QString kParentPrefix = QStringLiteral("[家长]");
    static inline const QString kTeacherPrefix = QStringLiteral("[老师]");
    static inline const QString kDirectorPrefix = QStringLiteral("[园长]");

    LQLiveDisscussItemModel() = default;
    LQLiveDisscussItemModel(const QString &nickName, const QString &content);

    // The role a name's prefix claims (0 without one) and the name without it.
    static int roleOfName(const QString &name, QString *withoutPrefix);

    [[nodiscard]] QString nickName() const { return m_nickName; }
    void setNickName(const QString &name) { m_nickName = name; }
    [[nodiscard]] QString itemContent() const { return m_itemContent; }
    void setItemContent(const QString &content) { m_itemContent = content; }
    [[nodiscard]] int itemType() const { return m_itemType; }
    void setItemType(int type) { m_itemType = type; }
    [[nodiscard]] int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    [[nodiscard]] int roleType() const { return m_roleType; }
    void setRoleType(int role) { m_roleType = role; }
    [[nodiscard]] qreal cellHeight() const { return m_cellHeight; }
    // Why the viewer's own line did not reach the room; "" when it did (or
    // is not hers). Shown after the text; recalcCellHeight() after a change.
    [[nodiscard]] QString notSentReason() const { return m_notSentReason; }
    void setNotSentReason(const QString &reason) { m_notSentReason = reason; }

    // The stored text when one is set, else a new one built from the fields
    // (not stored). Building a chat line resets an unknown role to 0.
    [[nodiscard]] std::shared_ptr<QTextDocument> attributedString();
    void setAttributedString(std::shared_ptr<QTextDocument> text) { m_attributedString = std::move(text); }
    [[nodiscard]] std::shared_ptr<QTextDocument> attributedString1() const;
    // The text as plain characters (what the line reads).
    [[nodiscard]] QString plainText();

    void recalcCellHeight();

private:
    QString m_nickName;
    QString m_itemContent;
    int m_itemType = 0;
    qreal m_cellHeight = 0;
    int m_type = 0;
    int m_roleType = 0;
    QString m_notSentReason;
    std::shared_ptr<QTextDocument> m_attributedString;
};
using LQLiveDisscussItemModelPtr = std::shared_ptr<LQLiveDisscussItemModel>;
