/*
 * Builds dates from numbers or texts, turns dates into fixed-pattern texts and counts days between
 * dates. Texts pass through DateFormatter, and calendar fields are read after DateClock::local has
 * converted the date. Bad numbers give an invalid QDateTime instead of an exception, and a missing
 * optional date is replaced by DateClock::now(). The midnight and day-count methods rest on a
 * round trip through text, so dateFormatString and timestampFormatString must keep agreeing: the
 * first plus a space and a time has to parse as the second.
 */
#include "util/NSDateUtils.h"

#include "util/DateClock.h"
#include "util/DateFormatter.h"

namespace {

// The limits lie far inside int's range, so a value that passes can be narrowed without changing.
bool fitsInt(qint64 value)
{
    return value >= -100000 && value <= 100000;
}

} // namespace

QDateTime NSDateUtils::dateWithYear(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                    qint64 second)
{
    // This check must come before the casts: a month of 4294967301 would typically narrow to 5 and
    // then pass as May.
    if (!fitsInt(year) || !fitsInt(month) || !fitsInt(day) || !fitsInt(hour) || !fitsInt(minute)
        || !fitsInt(second)) {
        return {};
    }
    const QDate date{int(year), int(month), int(day)};
    const QTime time{int(hour), int(minute), int(second)};
    // QDate refuses days such as 30 February and QTime refuses hour 24 or second 60, so nothing
    // rolls over into the next day or minute.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, DateClock::timeZone());
}

QDateTime NSDateUtils::dateWithHour(int hour, int minute)
{
    const QTime time(hour, minute, 0);
    if (!time.isValid())
        return {};
    // Today is read in the clock's own zone, since the same instant can fall on another day
    // elsewhere.
    return QDateTime(DateClock::local(DateClock::now()).date(), time, DateClock::timeZone());
}

QDateTime NSDateUtils::dateFromString(const QString &text)
{
    return dateFromString(text, timestampFormatString());
}

QDateTime NSDateUtils::dateFromString(const QString &text, const QString &pattern)
{
    return DateFormatter(pattern).dateFromString(text);
}

QDateTime NSDateUtils::dateStandardFormatTimeZeroWithDate(const std::optional<QDateTime> &date)
{
    // Formatting the day drops the time: 2024-05-01 17:30 becomes "2024-05-01", and the line below
    // parses it back with midnight added.
    const auto day = stringYearMonthDay(date.value_or(DateClock::now()));
    return dateFromString(day + QStringLiteral(" 00:00:00"));
}

qint64 NSDateUtils::second(const QDateTime &date)
{
    return DateClock::local(date).time().second();
}

qint64 NSDateUtils::daysOffsetBetweenStartDate(const QDateTime &start, const QDateTime &end)
{
    const auto from = DateClock::local(start);
    const auto to = DateClock::local(end);
    // Counts calendar days first, then corrects. From 1 May 10:00 to 3 May 09:00 gives 2, cut to 1
    // as 09:00 is before 10:00; swapping the two dates gives -2, raised to -1.
    qint64 days = from.date().daysTo(to.date());
    // Whole days only: a day counts once its time of day has come round again.
    if (days > 0 && to.time() < from.time())
        --days;
    else if (days < 0 && to.time() > from.time())
        ++days;
    return days;
}

qint64 NSDateUtils::daysBetweenCurrentDateAndDate(const QDateTime &date)
{
    // Both sides are cut to midnight, so the time of day has no say: at 23:50, a date at 00:10 the
    // next day is 86400 seconds off and counts as 1, where daysOffsetBetweenStartDate would give
    // 0.
    const auto dayStart = dateStandardFormatTimeZeroWithDate(date);
    const auto todayStart = dateStandardFormatTimeZeroWithDate();
    if (!dayStart.isValid() || !todayStart.isValid())
        return 0;
    return todayStart.secsTo(dayStart) / 86400;
}

QString NSDateUtils::string(const QDateTime &date) { return DateFormatter::format(date, timestampFormatString()); }
QString NSDateUtils::stringCutSeconds(const QDateTime &date) { return DateFormatter::format(date, timestampFormatStringSubSeconds()); }
QString NSDateUtils::stringWithFormat(const QDateTime &date, const QString &pattern) { return DateFormatter::format(date, pattern); }
QString NSDateUtils::stringYearMonthDay(const QDateTime &date) { return DateFormatter::format(date, dateFormatString()); }
QString NSDateUtils::stringYearMonthDayHourMinuteSecond(const QDateTime &date) { return DateFormatter::format(date, timestampFormatString()); }
QString NSDateUtils::stringMonthDay(const QDateTime &date) { return DateFormatter::format(date, QStringLiteral("MM.dd")); }
QString NSDateUtils::stringTime(const QDateTime &date) { return DateFormatter::format(date, QStringLiteral("HH:mm")); }

QString NSDateUtils::stringYearMonthDayWithDate(const std::optional<QDateTime> &date)
{
    return stringYearMonthDay(date.value_or(DateClock::now()));
}

QString NSDateUtils::dateMonthDayWithDate(const std::optional<QDateTime> &date)
{
    return stringMonthDay(date.value_or(DateClock::now()));
}

QString NSDateUtils::stringYearMonthDayCompareToday(const QDateTime &date)
{
    // The sign says which side of today the date is on: positive is later, negative is earlier.
    // Days further away than one are written out as a date.
    switch (daysBetweenCurrentDateAndDate(date)) {
    case 0: return QStringLiteral("Today");
    case 1: return QStringLiteral("Tomorrow");
    case -1: return QStringLiteral("Yesterday");
    default: return stringYearMonthDay(date);
    }
}

QString NSDateUtils::stringLoacalDate()
{
    return string(DateClock::now());
}

QString NSDateUtils::timeHourMinute(const QDateTime &date)
{
    return stringTime(date);
}

QString NSDateUtils::timeHourMinuteWithPrefix(const QDateTime &date, bool prefix, bool suffix)
{
    // The hour stays on the 24-hour clock, so the markers add to it and don't replace it: 13:05
    // with the prefix alone reads "下午13:05".
    auto text = timeHourMinute(date);
    // Noon and after is afternoon.
    const bool afternoon = DateClock::local(date).time().hour() >= 12;
    if (prefix)
        text = (afternoon ? QStringLiteral("下午") : QStringLiteral("上午")) + text;
    // Runs after the prefix step, so with both flags set this marker ends up foremost:
    // "pm下午13:05".
    if (suffix)
        text = (afternoon ? QStringLiteral("pm") : QStringLiteral("am")) + text;
    return text;
}

QString NSDateUtils::timeHourMinuteWithPrefix(const QDateTime &date) { return timeHourMinuteWithPrefix(date, true, false); }
QString NSDateUtils::timeHourMinuteWithSuffix(const QDateTime &date) { return timeHourMinuteWithPrefix(date, false, true); }

QString NSDateUtils::dateFormatString() { return QStringLiteral("yyyy-MM-dd"); }
QString NSDateUtils::timeFormatString() { return QStringLiteral("HH:mm:ss"); }
QString NSDateUtils::timestampFormatString() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }
QString NSDateUtils::timestampFormatStringSubSeconds() { return QStringLiteral("yyyy-MM-dd HH:mm"); }
// Tied to the timestamp pattern, so a change there also changes this one.
QString NSDateUtils::dbFormatString() { return timestampFormatString(); }
