/*
 * Builds a comment from its JSON and prepares the text that is drawn, the links for the names in
 * it and the height it needs. discussWithDict copies the fields first and then prepares the feed
 * form; contentHandleForDetailVC replaces that with the detail form. Both forms write the same
 * attriString, linkArray and cellHeight, so the one prepared last counts.
 */
#include "feed/LQDiscussModel.h"

#include "feed/FeedContent.h"
#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Height of wrapped text in a system font with extra space between lines.
double wrappedHeight(const QString &text, int fontPixels, double width, double lineSpacing)
{
    static thread_local QFont cachedFont;
    static thread_local int cachedPixels = 0;
    // The font is looked up again only when the size changes, and each thread keeps its own copy.
    if (cachedPixels != fontPixels) {
        cachedFont = UIScreenBounds::systemFont(fontPixels);
        cachedPixels = fontPixels;
    }
    const QFontMetricsF metrics(cachedFont);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    // The measured box holds no extra spacing, so the lines are counted back from its height and
    // the spacing goes between them: three lines at 4 add 8. The floor of one keeps an empty box
    // from subtracting a spacing.
    const int lines = std::max(1, int(std::lround(bounds.height() / metrics.lineSpacing())));
    return std::ceil(bounds.height() + lineSpacing * (lines - 1));
}

} // namespace

LQDiscussModel LQDiscussModel::discussWithDict(const QJsonObject &dict)
{
    LQDiscussModel model;
    model.contents = FeedContent::field(dict, "contents");
    model.discussDatetime = FeedContent::field(dict, "discussDatetime");
    model.discussId = FeedContent::field(dict, "discussId");
    model.nick = FeedContent::field(dict, "nick");
    model.picturePath = FeedContent::field(dict, "picturePath");
    model.refDiscussId = FeedContent::field(dict, "refDiscussId");
    model.refUserId = FeedContent::field(dict, "refUserId");
    model.refNick = FeedContent::field(dict, "refNick");
    model.talkRecordId = FeedContent::field(dict, "talkRecordId");
    model.userId = FeedContent::field(dict, "userId");
    model.discussModelHandel();
    return model;
}

QList<DiscussModelLink> LQDiscussModel::webAddressRanges(const QString &text)
{
    // An address runs until white space or punctuation that ends a Chinese
    // sentence; a trailing full stop or comma belongs to the sentence.
    static const QRegularExpression address(
        QStringLiteral("(?:https?://|www\\.)[^\\s\\x{3000}-\\x{303F}\\x{FF01}-\\x{FF0F}\\x{FF1A}-\\x{FF20}<>\"']+"),
        QRegularExpression::CaseInsensitiveOption);
    QList<DiscussModelLink> ranges;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        qsizetype length = match.capturedLength();
        while (length > 0 && QStringLiteral(".,;:!?)").contains(text.at(match.capturedStart() + length - 1)))
            --length;
        if (length > 0)
            ranges.append({match.capturedStart(), length, {}});
    }
    return ranges;
}

void LQDiscussModel::discussModelHandel()
{
    linkArray.clear();
    const QString name = nick.isNull() ? QString(QLatin1String("")) : nick;
    // The arguments go in together, so a "%1" typed in a name or a comment stays as it is.
    attriString = isReply() ? QStringLiteral("%1 回复 %2: %3").arg(name, refNick, contents)
                            : QStringLiteral("%1: %2").arg(name, contents);
    DiscussModelLink author;
    // A search for an empty name would succeed at 0, so that case is ruled out first.
    const qsizetype at = name.isEmpty() ? -1 : attriString.indexOf(name);
    if (at >= 0) {
        author = {at, name.size(), userId + QLatin1Char(':') + name};
        linkArray.append(author);
    }
    if (isReply() && !refNick.isEmpty()) {
        // The search starts behind the author, since both may have the same name: in "A 回复 A: hi"
        // the links lie at 0 and 5.
        const qsizetype from = author.location + author.length;
        const qsizetype target = attriString.indexOf(refNick, from);
        if (target >= 0)
            linkArray.append({target, refNick.size(), refUserId + QLatin1Char(':') + refNick});
    }
    cellHeight = wrappedHeight(attriString, 13, UIScreenBounds::width() - 24, 4) + 2;
}

void LQDiscussModel::contentHandleForDetailVC()
{
    linkArray.clear();
    if (isReply()) {
        attriString = QStringLiteral("回复 %1: %2").arg(refNick, contents);
        // Starting at 2 steps over the "回复" in front, which a name made of those characters would
        // otherwise match.
        const qsizetype target = refNick.isEmpty() ? -1 : attriString.indexOf(refNick, 2);
        if (target >= 0)
            linkArray.append({target, refNick.size(), refUserId + QLatin1Char(':') + refNick});
    } else {
        attriString = contents;
    }
    labelHeight = wrappedHeight(attriString, 15, UIScreenBounds::width() - 66, 0);
    cellHeight = labelHeight + 57;
}
