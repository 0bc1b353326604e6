/*
 * Swaps emoji for bracketed text codes and back, driven by one table of code points and codes. The
 * table is expanded once into pairs of strings, and both directions and the panel's list walk
 * those pairs in table order, so a new row reaches all of them together.
 */
#include "chat/Emoji.h"

#include <QVariant>

namespace {

// The bound is kCount, so a surplus row does not compile, but a missing one would be filled with
// zeros unnoticed; change both together.
constexpr EmojiEmoticons::Entry kTable[EmojiEmoticons::kCount] = {
    {0x1F60A, "[):]"},  {0x1F603, "[:D]"},  {0x1F609, "[;)]"},  {0x1F62E, "[:-o]"}, {0x1F60B, "[:p]"},
    {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"},  {0x1F616, "[:s]"},  {0x1F633, "[:$]"},  {0x1F61E, "[:(]"},
    {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"},  {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"},
    {0x1F631, "[+o(]"}, {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
    {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"}, {0x1F494, "[(u)]"},
    {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"}, {0x1F308, "[(R)]"}, {0x1F60D, "[({)]"},
    {0x1F61A, "[(})]"}, {0x1F48B, "[(k)]"}, {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
};

struct Pair
{
    QString emoji;
    QString code;
};

// Built once; read from any thread afterwards (rows are built off the main thread).
const QList<Pair> &pairs()
{
    // C++ runs a local static's initializer once even when several threads arrive together, so the
    // first call needs no lock.
    static const QList<Pair> list = [] {
        QList<Pair> result;
        for (const auto &entry : kTable)
            result.append({Emoji::emojiWithCode(entry.codePoint), QString::fromLatin1(entry.code)});
        return result;
    }();
    return list;
}

} // namespace

QString Emoji::emojiWithCode(quint32 code)
{
    // 0x1F60A gives F0 9F 98 8A: its bits are split into groups of six, 1F, 18 and 0A, each put
    // under a leading 0x80.
    const char bytes[4] = {char(0xF0), char(0x80 | ((code >> 12) & 0x3F)), char(0x80 | ((code >> 6) & 0x3F)),
                           char(0x80 | (code & 0x3F))};
    return QString::fromUtf8(bytes, 4);
}

QStringList Emoji::allEmoji()
{
    return EmojiEmoticons::allEmoticons();
}

const EmojiEmoticons::Entry *EmojiEmoticons::table()
{
    return kTable;
}

QStringList EmojiEmoticons::allEmoticons()
{
    QStringList list;
    for (const auto &pair : pairs())
        list.append(pair.emoji);
    return list;
}

QString ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const QString &text)
{
    QString result = text;
    for (const auto &pair : pairs())
        result.replace(pair.emoji, pair.code);
    return result;
}

QString ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const QVariant &text)
{
    // The type is checked first because toString() would also turn a number into text.
    if (text.typeId() != QMetaType::QString)
        return QString(QLatin1String(""));
    return convertToSystemEmoticons(text.toString());
}

QString ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const QString &text)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    QString result = text;
    // A code the user typed by hand turns into its emoji too.
    for (const auto &pair : pairs())
        result.replace(pair.code, pair.emoji);
    return result;
}
