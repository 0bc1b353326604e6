/*
 * Turns the fields of a chat line into a QTextDocument and measures the height of its row. Text
 * goes in through insert with an explicit font and colour, spaceLines then sets the spacing over
 * the finished document, and recalcCellHeight lays the result out at the width of a chat row.
 * attributedString builds the row's look, attributedString1 a second one with other colours and
 * sizes and no role icon. Whoever changes the name, content, type or role has to call
 * recalcCellHeight again, or the stored height belongs to the old text.
 */
#include "live/classroom/LQLiveDisscussItemModel.h"

#include "platform/ui/ImageNamed.h"
#include "ui/UIScreenBounds.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <cmath>

namespace {

const QColor kNameGrey = QColor::fromRgbF(0.52, 0.52, 0.52);
const QColor kTextGrey = QColor::fromRgbF(0.29, 0.29, 0.29);
const QColor kVisitorBlue = QColor::fromRgbF(0.38, 0.67, 0.81);
const QColor kNotSentRed = QColor(230, 60, 50);
constexpr int kFontPixels = 14;
constexpr int kIconSize = 16;

// An empty name means the role has no badge; attributedString relies on that to fold unknown roles
// into NoRole.
QString roleIconName(int role)
{
    switch (role) {
    case LQLiveDisscussItemModel::Parent:
        return QStringLiteral("living-classroom-role-student-icon");
    case LQLiveDisscussItemModel::Teacher:
        return QStringLiteral("living-classroom-role-teacher-icon");
    case LQLiveDisscussItemModel::Director:
        return QStringLiteral("living-classroom-role-master-icon");
    default:
        return {};
    }
}

std::shared_ptr<QTextDocument> newDocument()
{
    auto document = std::make_shared<QTextDocument>();
    // No margin, so the measured height is that of the text and recalcCellHeight adds the row's
    // padding itself.
    document->setDocumentMargin(0);
    document->setDefaultFont(UIScreenBounds::systemFont(kFontPixels));
    return document;
}

void insert(QTextCursor &cursor, const QString &text, const QColor &colour, int pixels = kFontPixels)
{
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFont(UIScreenBounds::systemFont(pixels));
    cursor.insertText(text, format); // plain characters, whatever they look like
}

// A line of the viewer's own that the room did not take says so after its text.
void insertNotSent(QTextCursor &cursor, const QString &reason, int pixels)
{
    if (!reason.isEmpty())
        insert(cursor, QStringLiteral("  未发送：%1").arg(reason), kNotSentRed, pixels);
}

// The spacing is extra distance between lines by default and the full line height when fixed. The
// selection covers the blocks that exist now, so this runs after the last insert.
void spaceLines(QTextDocument &document, qreal spacing, bool fixed = false)
{
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    if (fixed)
        block.setLineHeight(spacing, QTextBlockFormat::FixedHeight);
    else
        block.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(block);
}

} // namespace

LQLiveDisscussItemModel::LQLiveDisscussItemModel(const QString &nickName, const QString &content)
    : m_nickName(nickName)
    , m_itemContent(content)
{
}

int LQLiveDisscussItemModel::roleOfName(const QString &name, QString *withoutPrefix)
{
    const QString prefixes[] = {kParentPrefix, kTeacherPrefix, kDirectorPrefix};
    for (int i = 0; i < 3; ++i) {
        if (name.startsWith(prefixes[i])) {
            if (withoutPrefix)
                *withoutPrefix = name.mid(prefixes[i].size());
            // The array follows the order of the Role values, so index + 1 is the role: "[老师]Li"
            // matches at index 1 and gives Teacher (2), with "Li" left over.
            return i + 1;
        }
    }
    if (withoutPrefix)
        *withoutPrefix = name;
    return NoRole;
}

std::shared_ptr<QTextDocument> LQLiveDisscussItemModel::attributedString()
{
    if (m_attributedString)
        return m_attributedString;
    // Without a stored text the caller gets a document of its own, so setting a text width on it
    // leaves other users of the line alone.
    auto document = newDocument();
    QTextCursor cursor(document.get());
    switch (m_type) {
    case Chat: {
        const QString icon = roleIconName(m_roleType);
        if (icon.isEmpty()) {
            m_roleType = NoRole;
        } else {
            const QImage image = platform::imageNamed(icon);
            // The image format finds its picture through this name, which has to equal the one
            // registered as a resource of the same document.
            const QUrl name(QStringLiteral("role:%1").arg(m_roleType));
            document->addResource(QTextDocument::ImageResource, name, image);
            QTextImageFormat format;
            format.setName(name.toString());
            format.setWidth(kIconSize);
            format.setHeight(kIconSize);
            format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            cursor.insertImage(format);
        }
        insert(cursor, QStringLiteral(" %1：").arg(m_nickName), kNameGrey);
        insert(cursor, m_itemContent, kTextGrey);
        insertNotSent(cursor, m_notSentReason, kFontPixels);
        break;
    }
    case Joined:
        insert(cursor, QStringLiteral("欢迎"), kNameGrey);
        insert(cursor, QStringLiteral(" %1 ").arg(m_nickName), kVisitorBlue);
        insert(cursor, QStringLiteral("观看直播"), kNameGrey);
        break;
    case Left:
        insert(cursor, QStringLiteral(" %1 ").arg(m_nickName), kVisitorBlue);
        insert(cursor, QStringLiteral("离开直播"), kNameGrey);
        break;
    case Dropped:
        insert(cursor, m_itemContent, kNameGrey);
        break;
    // Like and unknown types give an empty document rather than null, which plainText and
    // recalcCellHeight rely on.
    default:
        break;
    }
    spaceLines(*document, 3);
    return document;
}

std::shared_ptr<QTextDocument> LQLiveDisscussItemModel::attributedString1() const
{
    auto document = newDocument();
    QTextCursor cursor(document.get());
    const QColor nameBlue(0, 139, 252);
    const QColor orange(247, 103, 22);
    if (m_type == Chat) {
        if (!m_nickName.isEmpty())
            insert(cursor, QStringLiteral("%1: ").arg(m_nickName), nameBlue, 13);
        insert(cursor, m_itemContent, Qt::black, 13);
        insertNotSent(cursor, m_notSentReason, 13);
    } else if ((m_type == Joined || m_type == Left) && !m_nickName.isEmpty()) {
        insert(cursor, (m_type == Joined ? QStringLiteral("%1进入直播") : QStringLiteral("%1离开直播")).arg(m_nickName),
               orange, 13);
    } else if (m_type == Dropped) {
        insert(cursor, m_itemContent, orange, 13);
    }
    spaceLines(*document, 22, true);
    return document;
}

QString LQLiveDisscussItemModel::plainText()
{
    return attributedString()->toPlainText();
}

void LQLiveDisscussItemModel::recalcCellHeight()
{
    // A stored text would hide changed fields, so it is dropped first. The 30 and 16 match the
    // margins in LQLivingClassroomMessageCell (15 + 15 across, 8 + 8 down): text 34.2 high gives a
    // row of 35 + 16 = 51.
    m_attributedString.reset();
    const auto document = attributedString();
    document->setTextWidth(UIScreenBounds::width() - 30);
    m_cellHeight = std::ceil(document->documentLayout()->documentSize().height()) + 16;
}
