#pragma once

#include <QDateTime>
#include <QString>

// Formats and parses dates with Unicode date patterns ("yyyy-MM-dd HH:mm:ss",
// "EEEE ah:mm", "yy/MM/dd/"), in DateClock's time zone and locale. The one
// place that reads Unicode patterns: formatting follows them field by field
// (Qt's format strings differ, e.g. "h" and "a"), parsing goes through the
// equivalent Qt format string.
class DateFormatter final
{
public:
    DateFormatter() = default;
    explicit DateFormatter(const QString &pattern) : m_pattern(pattern) {}

    [[nodiscard]] QString dateFormat() const { return m_pattern; }
    void setDateFormat(const QString &pattern) { m_pattern = pattern; }

    [[nodiscard]] QString stringFromDate(const QDateTime &date) const;
    // Invalid when the text does not match the whole pattern.
    [[nodiscard]] QDateTime dateFromString(const QString &text) const;

    [[nodiscard]] static QString qtFormat(const QString &unicodePattern);
    // One date in one pattern.
    [[nodiscard]] static QString format(const QDateTime &date, const QString &pattern)
    {
        return DateFormatter(pattern).stringFromDate(date);
    }

private:
    QString m_pattern;
};
