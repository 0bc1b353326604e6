/*
 * Splits a Unicode date pattern into tokens and uses them in two ways. Formatting renders token by
 * token from the date's wall time, while parsing translates the tokens into a Qt format string and
 * leaves the reading to QLocale. Both take zone and locale from DateClock at the time of the call,
 * so a formatter holds nothing but its pattern. A change to a letter's meaning has to be made in
 * formatField and in qtField, or output and parsing drift apart.
 */
#include "util/DateFormatter.h"

#include "util/DateClock.h"

#include <QLocale>

#include <vector>

namespace {

struct Token
{
    QChar letter;  // null for literal text
    int count = 0;
    QString text;  // the literal text
};

bool isPatternLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Unicode date pattern syntax: runs of one ASCII letter are fields, text in
// single quotes is literal ('' is one quote), everything else is literal.
std::vector<Token> tokenize(const QString &pattern)
{
    std::vector<Token> tokens;
    // Literal text gathers here across quoted and unquoted stretches and becomes one token only
    // when a field or the end of the pattern follows. "h 'o''clock'" gives the field h and the
    // single literal " o'clock".
    QString pending;
    auto flush = [&] {
        if (!pending.isEmpty())
            tokens.push_back(Token{QChar(), 0, pending});
        pending.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const auto c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote outside quoted text is one quote character and opens nothing.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                pending += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            // Letters in here are plain text. A quote that is never closed runs to the end of the
            // pattern.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        pending += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                pending += pattern.at(i++);
            }
            continue;
        }
        if (isPatternLetter(c)) {
            // The literal before the field has to be stored first to keep the tokens in pattern
            // order.
            flush();
            int count = 0;
            while (i < pattern.size() && pattern.at(i) == c) {
                ++count;
                ++i;
            }
            tokens.push_back(Token{c, count, {}});
            continue;
        }
        pending += c;
        ++i;
    }
    flush();
    return tokens;
}

// The width is a minimum: 7 in width 2 gives "07", while 2024 in width 1 stays "2024".
QString padded(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString formatField(const Token &token, const QDateTime &local, const QLocale &locale)
{
    const auto date = local.date();
    const auto time = local.time();
    const int n = token.count;
    switch (token.letter.unicode()) {
    case 'y': case 'Y': case 'u':
        // Exactly two letters mean the last two digits, so 2024 gives "24"; other counts only set
        // the least width.
        return n == 2 ? padded(date.year() % 100, 2) : padded(date.year(), n);
    case 'M': case 'L':
        if (n >= 4)
            return locale.monthName(date.month(), QLocale::LongFormat);
        if (n == 3)
            return locale.monthName(date.month(), QLocale::ShortFormat);
        return padded(date.month(), n);
    case 'd':
        return padded(date.day(), n);
    case 'D':
        return padded(date.dayOfYear(), n);
    case 'E': case 'c': case 'e':
        return locale.dayName(date.dayOfWeek(), n >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    case 'a':
        return time.hour() < 12 ? locale.amText() : locale.pmText();
    case 'h': {
        // Midnight and noon both leave 0 here, which a 12-hour clock shows as 12.
        const int hour = time.hour() % 12;
        return padded(hour == 0 ? 12 : hour, n);
    }
    case 'K':
        return padded(time.hour() % 12, n);
    case 'H':
        return padded(time.hour(), n);
    case 'k':
        // This letter counts 1 to 24, so midnight is shown as 24.
        return padded(time.hour() == 0 ? 24 : time.hour(), n);
    case 'm':
        return padded(time.minute(), n);
    case 's':
        return padded(time.second(), n);
    case 'S':
        // These are decimal places of a second, not a padded number: 7 ms is "007", cut to "00"
        // for two letters and extended to "00700" for five.
        return padded(time.msec(), 3).left(n).leftJustified(n, QLatin1Char('0'));
    case 'z': case 'Z': case 'v': case 'V': case 'O': case 'x': case 'X':
        return local.timeZoneAbbreviation();
    default:
        return {}; // fields this app never shows (era, quarter, week ...)
    }
}

QString qtField(const Token &token)
{
    const int n = token.count;
    switch (token.letter.unicode()) {
    case 'y': case 'Y': case 'u': return n == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    // Capped at four, the longest month field Qt knows.
    case 'M': case 'L': return QString(std::min(n, 4), QLatin1Char('M'));
    case 'd': return n >= 2 ? QStringLiteral("dd") : QStringLiteral("d");
    case 'E': case 'c': case 'e': return n >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
    case 'a': return QStringLiteral("AP");
    case 'h': case 'K': return n >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
    case 'H': case 'k': return n >= 2 ? QStringLiteral("HH") : QStringLiteral("H");
    case 'm': return n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
    case 's': return n >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
    case 'S': return QStringLiteral("zzz");
    case 'z': case 'Z': case 'v': case 'V': case 'O': case 'x': case 'X': return QStringLiteral("t");
    default: return {};
    }
}

// Quotes the whole literal so that letters in it are not taken for Qt fields, doubling quotes
// inside. "MM月dd日" thus becomes "MM'月'dd'日'".
QString qtLiteral(const QString &text)
{
    QString quoted = QStringLiteral("'");
    for (const auto character : text)
        quoted += character == QLatin1Char('\'') ? QStringLiteral("''") : QString(character);
    return quoted + QLatin1Char('\'');
}

} // namespace

QString DateFormatter::qtFormat(const QString &pattern)
{
    QString result;
    for (const auto &token : tokenize(pattern))
        result += token.letter.isNull() ? qtLiteral(token.text) : qtField(token);
    return result;
}

QString DateFormatter::stringFromDate(const QDateTime &date) const
{
    if (!date.isValid())
        return {};
    // Fields are read after conversion, so one instant can show different days in different pinned
    // zones.
    const auto local = DateClock::local(date);
    const auto locale = DateClock::locale();
    QString result;
    for (const auto &token : tokenize(m_pattern))
        result += token.letter.isNull() ? token.text : formatField(token, local, locale);
    return result;
}

QDateTime DateFormatter::dateFromString(const QString &text) const
{
    if (text.isEmpty() || m_pattern.isEmpty())
        return {};
    const auto parsed = DateClock::locale().toDateTime(text, qtFormat(m_pattern));
    if (!parsed.isValid())
        return {};
    // The parsed digits are taken as wall time in the pinned zone: the date and time are kept and
    // the zone is attached without shifting them. "08:00" stays 08:00 there.
    return QDateTime(parsed.date(), parsed.time(), DateClock::timeZone());
}
