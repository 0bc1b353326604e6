#include "feed/LQDiscussModel.h"

#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>
#include <QJsonObject>

namespace {

// Ids and names come as text or numbers.
QString field(const QJsonObject &dict, const char *key)
{
    const QJsonValue value = dict.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

// Height of wrapped text in a system font with extra space between lines.
double wrappedHeight(const QString &text, int fontPixels, double width, double lineSpacing)
{
    static thread_local QFont cachedFont;
    static thread_local int cachedPixels = 0;
    if (cachedPixels != fontPixels) {
        cachedFont = UIScreenBounds::systemFont(fontPixels);
        cachedPixels = fontPixels;
    }
    const QFontMetricsF metrics(cachedFont);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    const int lines = std::max(1, int(std::lround(bounds.height() / metrics.lineSpacing())));
    return std::ceil(bounds.height() + lineSpacing * (lines - 1));
}

} // namespace

LQDiscussModel LQDiscussModel::discussWithDict(const QJsonObject &dict)
{
    LQDiscussModel model;
    model.contents = field(dict, "contents");
    model.discussDatetime = field(dict, "discussDatetime");
    model.discussId = field(dict, "discussId");
    model.nick = field(dict, "nick");
    model.picturePath = field(dict, "picturePath");
    model.refDiscussId = field(dict, "refDiscussId");
    model.refUserId = field(dict, "refUserId");
    model.refNick = field(dict, "refNick");
    model.talkRecordId = field(dict, "talkRecordId");
    model.userId = field(dict, "userId");
    model.discussModelHandel();
    return model;
}

void LQDiscussModel::discussModelHandel()
{
    linkArray.clear();
    const QString name = nick.isNull() ? QString(QLatin1String("")) : nick;
    attriString = isReply() ? QStringLiteral("%1 回复 %2: %3").arg(name, refNick, contents)
                            : QStringLiteral("%1: %2").arg(name, contents);
    DiscussModelLink author;
    const qsizetype at = name.isEmpty() ? -1 : attriString.indexOf(name);
    if (at >= 0) {
        author = {at, name.size(), userId + QLatin1Char(':') + name};
        linkArray.append(author);
    }
    if (isReply() && !refNick.isEmpty()) {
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
        const qsizetype target = refNick.isEmpty() ? -1 : attriString.indexOf(refNick, 2);
        if (target >= 0)
            linkArray.append({target, refNick.size(), refUserId + QLatin1Char(':') + refNick});
    } else {
        attriString = contents;
    }
    labelHeight = wrappedHeight(attriString, 15, UIScreenBounds::width() - 66, 0);
    cellHeight = labelHeight + 57;
}
