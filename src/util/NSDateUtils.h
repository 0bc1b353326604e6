#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Server timestamps and fixed-format texts. The calendar operations both date
// families offer (year, weekday, dateByAddingDays ...) live in NSDateCategory.
// Everything works in DateClock's time zone, locale and "now".
class NSDateUtils final
{
public:
    NSDateUtils() = delete;

    [[nodiscard]] static QDateTime dateWithYear(qint64 year, qint64 month, qint64 day, qint64 hour,
                                                qint64 minute, qint64 second);
    [[nodiscard]] static QDateTime dateWithHour(int hour, int minute); // today

    // Invalid when the text does not match "yyyy-MM-dd HH:mm:ss" (or the pattern).
    [[nodiscard]] static QDateTime dateFromString(const QString &text);
    [[nodiscard]] static QDateTime dateFromString(const QString &text, const QString &pattern);
    // 00:00:00 of the date's day (no date: today).
    [[nodiscard]] static QDateTime dateStandardFormatTimeZeroWithDate(const std::optional<QDateTime> &date = {});

    [[nodiscard]] static qint64 second(const QDateTime &date);
    [[nodiscard]] static qint64 daysOffsetBetweenStartDate(const QDateTime &start, const QDateTime &end);
    [[nodiscard]] static qint64 daysBetweenCurrentDateAndDate(const QDateTime &date);

    [[nodiscard]] static QString string(const QDateTime &date);
    [[nodiscard]] static QString stringCutSeconds(const QDateTime &date);
    [[nodiscard]] static QString stringWithFormat(const QDateTime &date, const QString &pattern);
    [[nodiscard]] static QString stringYearMonthDay(const QDateTime &date);
    [[nodiscard]] static QString stringYearMonthDayHourMinuteSecond(const QDateTime &date);
    [[nodiscard]] static QString stringMonthDay(const QDateTime &date);
    [[nodiscard]] static QString stringTime(const QDateTime &date);
    [[nodiscard]] static QString stringYearMonthDayWithDate(const std::optional<QDateTime> &date = {});
    [[nodiscard]] static QString dateMonthDayWithDate(const std::optional<QDateTime> &date = {});
    [[nodiscard]] static QString stringYearMonthDayCompareToday(const QDateTime &date);
    [[nodiscard]] static QString stringLoacalDate();
    [[nodiscard]] static QString timeHourMinute(const QDateTime &date);
    // "HH:mm" with "上午"/"下午" (prefix) and "am"/"pm" (suffix) put in front.
    [[nodiscard]] static QString timeHourMinuteWithPrefix(const QDateTime &date, bool prefix, bool suffix);
    [[nodiscard]] static QString timeHourMinuteWithPrefix(const QDateTime &date);
    [[nodiscard]] static QString timeHourMinuteWithSuffix(const QDateTime &date);

    [[nodiscard]] static QString dateFormatString();      // "yyyy-MM-dd"
    [[nodiscard]] static QString timeFormatString();      // "HH:mm:ss"
    [[nodiscard]] static QString timestampFormatString(); // "yyyy-MM-dd HH:mm:ss"
    [[nodiscard]] static QString timestampFormatStringSubSeconds(); // "yyyy-MM-dd HH:mm"
    [[nodiscard]] static QString dbFormatString();        // "yyyy-MM-dd HH:mm:ss"
};
