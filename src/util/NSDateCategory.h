#pragma once

#include <QDateTime>
#include <QString>

// Calendar fields, arithmetic, calendar tests, Chinese weekday names and the
// chat, conversation and relative time labels. Everything works in
// DateClock's time zone, locale and "now"; weeks are ISO weeks (Monday first).
// Weekday numbers: 1 Sunday ... 7 Saturday.
class NSDateCategory final
{
public:
    NSDateCategory() = delete;

    [[nodiscard]] static QDateTime dateWithDaysFromNow(qint64 days);
    [[nodiscard]] static QDateTime dateWithDaysBeforeNow(qint64 days);
    [[nodiscard]] static QDateTime dateWithHoursFromNow(qint64 hours);
    [[nodiscard]] static QDateTime dateWithHoursBeforeNow(qint64 hours);
    [[nodiscard]] static QDateTime dateWithMinutesFromNow(qint64 minutes);
    [[nodiscard]] static QDateTime dateWithMinutesBeforeNow(qint64 minutes);
    [[nodiscard]] static QDateTime dateTomorrow();
    [[nodiscard]] static QDateTime dateYesterday();
    // Values above 1.4e11 are milliseconds, the rest (1.4e11 included) seconds.
    [[nodiscard]] static QDateTime dateWithTimeIntervalInMilliSecondSince1970(double interval);

    [[nodiscard]] static qint64 year(const QDateTime &date);
    [[nodiscard]] static qint64 month(const QDateTime &date);
    [[nodiscard]] static qint64 day(const QDateTime &date);
    [[nodiscard]] static qint64 hour(const QDateTime &date);
    [[nodiscard]] static qint64 minute(const QDateTime &date);
    [[nodiscard]] static qint64 seconds(const QDateTime &date);
    [[nodiscard]] static qint64 week(const QDateTime &date);
    [[nodiscard]] static qint64 weekday(const QDateTime &date);
    [[nodiscard]] static qint64 nthWeekday(const QDateTime &date);
    [[nodiscard]] static qint64 nearestHour(); // of now plus half an hour

    [[nodiscard]] static QDateTime dateByAddingDays(const QDateTime &date, qint64 days);
    [[nodiscard]] static QDateTime dateBySubtractingDays(const QDateTime &date, qint64 days);
    [[nodiscard]] static QDateTime dateByAddingHours(const QDateTime &date, qint64 hours);
    [[nodiscard]] static QDateTime dateBySubtractingHours(const QDateTime &date, qint64 hours);
    [[nodiscard]] static QDateTime dateByAddingMinutes(const QDateTime &date, qint64 minutes);
    [[nodiscard]] static QDateTime dateBySubtractingMinutes(const QDateTime &date, qint64 minutes);
    [[nodiscard]] static QDateTime dateAtStartOfDay(const QDateTime &date);

    // A calendar difference: whole years, then months, then weeks, then the
    // remaining days, hours, minutes and seconds, each as large as it can be.
    // The weekday and its occurrence are positions, not amounts: they stay 0.
    struct Components
    {
        qint64 year = 0;
        qint64 month = 0;
        qint64 day = 0;
        qint64 hour = 0;
        qint64 minute = 0;
        qint64 second = 0;
        qint64 week = 0;
        qint64 weekday = 0;
        qint64 weekdayOrdinal = 0;

        [[nodiscard]] bool operator==(const Components &other) const = default;
    };
    // From `other` to `date`, in the pinned zone's calendar; every field is
    // negative when `date` is the earlier one, all 0 for an invalid date.
    [[nodiscard]] static Components componentsWithOffsetFromDate(const QDateTime &date,
                                                                 const QDateTime &other);

    [[nodiscard]] static qint64 minutesAfterDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static qint64 hoursAfterDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static qint64 daysAfterDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static qint64 minutesBeforeDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static qint64 hoursBeforeDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static qint64 daysBeforeDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static qint64 distanceInDaysToDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static double timeIntervalSince1970InMilliSecond(const QDateTime &date);

    [[nodiscard]] static bool isEqualToDateIgnoringTime(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static bool isToday(const QDateTime &date);
    [[nodiscard]] static bool isTomorrow(const QDateTime &date);
    [[nodiscard]] static bool isYesterday(const QDateTime &date);
    [[nodiscard]] static bool isSameWeekAsDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static bool isThisWeek(const QDateTime &date);
    [[nodiscard]] static bool isNextWeek(const QDateTime &date);
    [[nodiscard]] static bool isLastWeek(const QDateTime &date);
    [[nodiscard]] static bool isSameMonthAsDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static bool isThisMonth(const QDateTime &date);
    [[nodiscard]] static bool isSameYearAsDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static bool isThisYear(const QDateTime &date);
    [[nodiscard]] static bool isNextYear(const QDateTime &date);
    [[nodiscard]] static bool isLastYear(const QDateTime &date);
    [[nodiscard]] static bool isEarlierThanDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static bool isLaterThanDate(const QDateTime &date, const QDateTime &other);
    [[nodiscard]] static bool isInFuture(const QDateTime &date);
    [[nodiscard]] static bool isInPast(const QDateTime &date);
    [[nodiscard]] static bool isTypicallyWeekend(const QDateTime &date);
    [[nodiscard]] static bool isTypicallyWorkday(const QDateTime &date);

    [[nodiscard]] static QString weekdayFormater(const QDateTime &date);      // "星期一"
    [[nodiscard]] static QString weekdayTwoFormater(const QDateTime &date);   // "周 一"
    [[nodiscard]] static QString weekdayThreeFormater(const QDateTime &date); // "周一"
    [[nodiscard]] static QString weekdayName(qint64 weekday);                 // "" outside 1...7

    [[nodiscard]] static QString dateDescriptionForChat(const QDateTime &date);
    [[nodiscard]] static QString dateDescriptionForConversation(const QDateTime &date);

    [[nodiscard]] static QString timeIntervalDescription(const QDateTime &date);
    [[nodiscard]] static QString formattedDateDescription(const QDateTime &date);
    [[nodiscard]] static QString minuteDescription(const QDateTime &date);
    [[nodiscard]] static QString formattedTime(const QDateTime &date);
    [[nodiscard]] static QString formattedTimeFromTimeInterval(double interval);

    // The app's texts for the relative labels ("NSDateCategory.text1" ...);
    // an unknown key gives the key itself.
    [[nodiscard]] static QString localizedString(const QString &key);
};
