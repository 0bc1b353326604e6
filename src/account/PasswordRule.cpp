/*
 * Decides whether a new password is acceptable and hashes passwords. check tests the length first
 * and leaves the characters to matches, which goes through the text by code point.
 */
#include "account/PasswordRule.h"

#include "platform/foundation/Digest.h"

#include <QList>
#include <QStringView>

namespace {

const QString kPermittedMarks = QStringLiteral("-:.()!@#$%^&*+=;");

// The word class of the platform's regular expressions, code point by code
// point: PCRE's \w differs from it on marks and on numbers that are not
// decimal digits.
bool isWordCharacter(char32_t codePoint)
{
    // The zero-width non-joiner and joiner are format characters, which the switch below would
    // refuse.
    if (codePoint == 0x200C || codePoint == 0x200D)
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    // Letter-like numbers such as the Roman numeral Ⅷ pass, while others such as ² fall to the
    // default and are refused.
    case QChar::Number_Letter:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

} // namespace

bool PasswordRule::matches(const QString &password)
{
    if (password.size() < kMinLength || password.size() > kMaxLength)
        return false;
    for (const char32_t codePoint : password.toUcs4()) {
        // The bound comes first because a QChar holds 16 bits: U+E0021 cut down to 0x0021 would
        // pass as "!".
        if (codePoint < 0x80 && kPermittedMarks.contains(QChar(codePoint)))
            continue;
        if (!isWordCharacter(codePoint))
            return false;
    }
    return true;
}

PasswordRule::Problem PasswordRule::check(const QString &password)
{
    if (password.size() < kMinLength)
        return Problem::TooShort;
    if (password.size() > kMaxLength)
        return Problem::TooLong;
    // The length is already known to fit, so a refusal by matches can only mean the characters:
    // "abc 123" fails for its space.
    return matches(password) ? Problem::None : Problem::Characters;
}

QString PasswordRule::hash(const QString &password)
{
    return platform::md5Hex(password);
}
