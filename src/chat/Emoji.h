#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The 35 emoji of the input bar's panel, in the panel's order.
class Emoji final
{
public:
    Emoji() = delete;

    // A code point of U+10000 to U+3FFFF (the table uses nothing else), built
    // from its four UTF-8 bytes.
    [[nodiscard]] static QString emojiWithCode(quint32 code);
    [[nodiscard]] static QStringList allEmoji();
};

class EmojiEmoticons final
{
public:
    EmojiEmoticons() = delete;

    struct Entry
    {
        quint32 codePoint;
        const char *code; // the bracketed text code that travels instead of the emoji
    };
    static constexpr int kCount = 35;
    [[nodiscard]] static const Entry *table(); // kCount entries, in panel order
    [[nodiscard]] static QStringList allEmoticons();
};

// Emoji travel as text codes: turned into codes before a text is sent and back
// into emoji before a text is shown. Peers and stored messages rely on the codes.
class ConvertToCommonEmoticonsHelper final
{
public:
    ConvertToCommonEmoticonsHelper() = delete;

    [[nodiscard]] static QString convertToCommonEmoticons(const QString &text);
    // Anything that is not a string of at least one character gives "".
    [[nodiscard]] static QString convertToSystemEmoticons(const QVariant &text);
    [[nodiscard]] static QString convertToSystemEmoticons(const QString &text);
};
