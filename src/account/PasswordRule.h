#pragma once

#include <QString>

// The rule every screen that takes a new password applies, and the hash
// that is all a password ever travels as.
class PasswordRule final
{
public:
    PasswordRule() = delete;

    static constexpr int kMinLength = 6;  // UTF-16 units
    static constexpr int kMaxLength = 18;

    // 6 to 18 units, each a word character in the Unicode sense (letters of
    // any script, marks, decimal digits, connector punctuation) or one of
    // - : . ( ) ! @ # $ % ^ & * + = ;
    [[nodiscard]] static bool matches(const QString &password);

    // What is wrong with a new password, the length before the characters.
    enum class Problem { None, TooShort, TooLong, Characters };
    [[nodiscard]] static Problem check(const QString &password);

    // MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
    [[nodiscard]] static QString hash(const QString &password);
};
