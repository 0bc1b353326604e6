/*
 * Provides date arithmetic, calendar tests and the Chinese labels for times, as static functions
 * without state of their own. "Now", zone and locale come from DateClock, so pinning it fixes
 * every relative answer. The small tests and shifts build on a few helpers: localDate gives the
 * calendar day, shifted moves an instant, and the label functions choose a branch by elapsed
 * seconds or calendar day before passing a pattern to DateFormatter. Branches run from the
 * narrowest case to the widest, so their order matters.
 */
#include "util/NSDateCategory.h"

#include "util/DateClock.h"
#include "util/DateFormatter.h"
#include "util/NSDateUtils.h"

#include <QHash>

#include <cmath>

namespace {

// A day is a fixed 86400 seconds in this arithmetic. Where the zone changes its clocks, a shift by
// days can therefore land on another wall-clock hour.
constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 604800;

// Shifts by a count of fixed-length units; an overflowing shift gives an invalid date.
QDateTime shifted(const QDateTime &date, qint64 count, qint64 unitSeconds)
{
    qint64 seconds = 0;
    // The product is checked before use, since signed overflow is undefined; a huge count gives an
    // invalid date instead of a wrapped one.
    if (!date.isValid() || __builtin_mul_overflow(count, unitSeconds, &seconds))
        return {};
    return date.addSecs(seconds);
}

// The calendar day depends on the zone, so the conversion comes before the time is dropped.
QDate localDate(const QDateTime &date)
{
    return DateClock::local(date).date();
}

QString text(int number)
{
    return NSDateCategory::localizedString(QStringLiteral("NSDateCategory.text%1").arg(number));
}

// The count goes in as a whole number, for the real and the integer callers alike.
QString textWithCount(int number, double count)
{
    // Cutting off the fraction counts completed units only: 119 seconds arrive as 1.98 minutes and
    // show as 1.
    return text(number).arg(qint64(std::trunc(count)));
}

// Seconds from the start of the date's day back to the start of today's,
// both read from their "yyyy-MM-dd" texts at midnight.
qint64 daysBackInSeconds(const QDateTime &date)
{
    // Gives 0 for today, 86400 for yesterday and a negative number for a day to come, whatever the
    // hour of the date.
    const auto dayStart = NSDateUtils::dateStandardFormatTimeZeroWithDate(date);
    const auto todayStart = NSDateUtils::dateStandardFormatTimeZeroWithDate();
    return dayStart.secsTo(todayStart);
}

// Two kinds of text share this table. Those with %1 are filled through arg; those with letters
// such as HH:mm are date patterns for DateFormatter, which copies the Chinese characters as they
// are. Texts 7 and 8 both say "yesterday" but are of different kinds, so they cannot be swapped.
const QHash<QString, QString> &texts()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("NSDateCategory.text1"), QStringLiteral("刚刚")},
        {QStringLiteral("NSDateCategory.text2"), QStringLiteral("%1分钟前")},
        {QStringLiteral("NSDateCategory.text3"), QStringLiteral("%1小时前")},
        {QStringLiteral("NSDateCategory.text4"), QStringLiteral("%1天前")},
        {QStringLiteral("NSDateCategory.text5"), QStringLiteral("MM月dd日")},
        {QStringLiteral("NSDateCategory.text6"), QStringLiteral("%1年前")},
        {QStringLiteral("NSDateCategory.text7"), QStringLiteral("昨天 %1")},
        {QStringLiteral("NSDateCategory.text8"), QStringLiteral("昨天 HH:mm")},
        {QStringLiteral("NSDateCategory.text9"), QStringLiteral("凌晨h:mm")},
        {QStringLiteral("NSDateCategory.text10"), QStringLiteral("上午h:mm")},
        {QStringLiteral("NSDateCategory.text11"), QStringLiteral("下午h:mm")},
        {QStringLiteral("NSDateCategory.text12"), QStringLiteral("晚上h:mm")},
        {QStringLiteral("NSDateCategory.text13"), QStringLiteral("昨天 ah:mm")},
        {QStringLiteral("NSDateCategory.text14"), QStringLiteral("今天 %1")},
    };
    return table;
}

bool localeUsesTwelveHourClock()
{
    // Qt marks a 12-hour format with an AM/PM field written with the letter a in either case, such
    // as "h:mm AP"; the match ignores case for that reason.
    const auto pattern = DateClock::locale().timeFormat(QLocale::ShortFormat);
    return pattern.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

} // namespace

QString NSDateCategory::localizedString(const QString &key)
{
    return texts().value(key, key);
}

// This group moves the current instant by whole units and keeps the time of day in between;
// "before" is the same shift with the count negated. None of them rounds to the start of a day.
QDateTime NSDateCategory::dateWithDaysFromNow(qint64 days) { return shifted(DateClock::now(), days, kDay); }
QDateTime NSDateCategory::dateWithDaysBeforeNow(qint64 days) { return shifted(DateClock::now(), -days, kDay); }
QDateTime NSDateCategory::dateWithHoursFromNow(qint64 hours) { return shifted(DateClock::now(), hours, 3600); }
QDateTime NSDateCategory::dateWithHoursBeforeNow(qint64 hours) { return shifted(DateClock::now(), -hours, 3600); }
QDateTime NSDateCategory::dateWithMinutesFromNow(qint64 minutes) { return shifted(DateClock::now(), minutes, 60); }
QDateTime NSDateCategory::dateWithMinutesBeforeNow(qint64 minutes) { return shifted(DateClock::now(), -minutes, 60); }
QDateTime NSDateCategory::dateTomorrow() { return dateWithDaysFromNow(1); }
QDateTime NSDateCategory::dateYesterday() { return dateWithDaysBeforeNow(1); }

QDateTime NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double interval)
{
    // NaN and infinities have to go first, as converting them to an integer further down would be
    // undefined.
    if (!std::isfinite(interval))
        return {};
    // The size of the number decides its unit: 1700000000 is taken as seconds and 1700000000000 is
    // divided by 1000, both giving the same instant in November 2023. Negative numbers always
    // count as seconds.
    const double seconds = interval > 1.4e11 ? interval / 1000.0 : interval;
    // Rounded to the nearest millisecond, so fractions of a second survive.
    const double milliseconds = std::round(seconds * 1000.0);
    // Outside what a calendar can show (about ±285,000 years) there is no date.
    if (std::fabs(milliseconds) > 8.0e18 / 1000.0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), DateClock::timeZone());
}

qint64 NSDateCategory::year(const QDateTime &date) { return localDate(date).year(); }
qint64 NSDateCategory::month(const QDateTime &date) { return localDate(date).month(); }
qint64 NSDateCategory::day(const QDateTime &date) { return localDate(date).day(); }
qint64 NSDateCategory::hour(const QDateTime &date) { return DateClock::local(date).time().hour(); }
qint64 NSDateCategory::minute(const QDateTime &date) { return DateClock::local(date).time().minute(); }
qint64 NSDateCategory::seconds(const QDateTime &date) { return DateClock::local(date).time().second(); }
// ISO numbering can put the last days of December into week 1 and the first days of January into
// week 52 or 53, so this number does not pair with year().
qint64 NSDateCategory::week(const QDateTime &date) { return localDate(date).weekNumber(); }

qint64 NSDateCategory::weekday(const QDateTime &date)
{
    // Qt counts Monday 1 ... Sunday 7; the app counts Sunday 1 ... Saturday 7.
    const auto dayOfWeek = localDate(date).dayOfWeek();
    // Saturday goes from 6 to 7, and Sunday wraps from 7 to 1.
    return dayOfWeek == 7 ? 1 : dayOfWeek + 1;
}

// Tells which occurrence of its weekday the date is within its month: days 1 to 7 give 1, day 8
// gives 2 and day 15 gives (15 - 1) / 7 + 1 = 3.
qint64 NSDateCategory::nthWeekday(const QDateTime &date) { return (localDate(date).day() - 1) / 7 + 1; }
// Half an hour is added and the minutes are dropped: 10:29 gives 10, 10:30 gives 11 and 23:30
// gives 0.
qint64 NSDateCategory::nearestHour() { return hour(DateClock::now().addSecs(1800)); }

QDateTime NSDateCategory::dateByAddingDays(const QDateTime &date, qint64 days) { return shifted(date, days, kDay); }
QDateTime NSDateCategory::dateBySubtractingDays(const QDateTime &date, qint64 days) { return shifted(date, -days, kDay); }
QDateTime NSDateCategory::dateByAddingHours(const QDateTime &date, qint64 hours) { return shifted(date, hours, 3600); }
QDateTime NSDateCategory::dateBySubtractingHours(const QDateTime &date, qint64 hours) { return shifted(date, -hours, 3600); }
QDateTime NSDateCategory::dateByAddingMinutes(const QDateTime &date, qint64 minutes) { return shifted(date, minutes, 60); }
QDateTime NSDateCategory::dateBySubtractingMinutes(const QDateTime &date, qint64 minutes) { return shifted(date, -minutes, 60); }

QDateTime NSDateCategory::dateAtStartOfDay(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Midnight is built from the local day in the pinned zone; cutting the instant itself to whole
    // days would give midnight UTC.
    return QDateTime(localDate(date), QTime(0, 0), DateClock::timeZone());
}

NSDateCategory::Components NSDateCategory::componentsWithOffsetFromDate(const QDateTime &date,
                                                                       const QDateTime &other)
{
    Components components;
    if (!date.isValid() || !other.isValid())
        return components;
    // The walk always goes from the earlier to the later date, which keeps the counts below from
    // going negative; the direction returns as a sign at the end.
    const bool backwards = date < other;
    auto cursor = DateClock::local(backwards ? date : other);
    const auto end = DateClock::local(backwards ? other : date);

    // Each step takes the most whole units that do not pass the end; month
    // ends are clamped as the calendar does (31 January + 1 month = 28 February).
    qint64 years = end.date().year() - cursor.date().year();
    // The difference of the year numbers can be one too many when the anniversary has not been
    // reached yet, so one step back is enough. Months and days follow the same scheme.
    if (cursor.addYears(int(years)) > end)
        --years;
    cursor = cursor.addYears(int(years));
    // From 31 January 2023 10:00 to 15 March 9:00 the estimate is 2 months, which overshoots to 31
    // March, so 1 is kept and the cursor stands at 28 February 10:00. The day estimate of 15
    // passes the end by an hour and becomes 14, leaving 82800 seconds: 1 month, 2 weeks, 0 days
    // and 23 hours.
    qint64 months = (end.date().year() - cursor.date().year()) * 12 + end.date().month() - cursor.date().month();
    if (cursor.addMonths(int(months)) > end)
        --months;
    cursor = cursor.addMonths(int(months));
    qint64 days = cursor.date().daysTo(end.date());
    if (cursor.addDays(days) > end)
        --days;
    cursor = cursor.addDays(days);
    const qint64 seconds = cursor.secsTo(end);

    const qint64 sign = backwards ? -1 : 1;
    components.year = sign * years;
    components.month = sign * months;
    // Days are split between two fields, so a reader of day alone misses the weeks: 17 days are
    // week 2 and day 3.
    components.week = sign * (days / 7);
    components.day = sign * (days % 7);
    components.hour = sign * (seconds / 3600);
    components.minute = sign * (seconds % 3600 / 60);
    components.second = sign * (seconds % 60);
    return components;
}

// These six count elapsed time, not calendar days, and division drops the remainder towards zero.
// From 23:00 to 01:00 the next day is 2 hours and 0 days. The "after" group is positive when
// `date` is the later one, the "before" group when it is the earlier one.
qint64 NSDateCategory::minutesAfterDate(const QDateTime &date, const QDateTime &other) { return other.secsTo(date) / 60; }
qint64 NSDateCategory::hoursAfterDate(const QDateTime &date, const QDateTime &other) { return other.secsTo(date) / 3600; }
qint64 NSDateCategory::daysAfterDate(const QDateTime &date, const QDateTime &other) { return other.secsTo(date) / kDay; }
qint64 NSDateCategory::minutesBeforeDate(const QDateTime &date, const QDateTime &other) { return date.secsTo(other) / 60; }
qint64 NSDateCategory::hoursBeforeDate(const QDateTime &date, const QDateTime &other) { return date.secsTo(other) / 3600; }
qint64 NSDateCategory::daysBeforeDate(const QDateTime &date, const QDateTime &other) { return date.secsTo(other) / kDay; }

qint64 NSDateCategory::distanceInDaysToDate(const QDateTime &date, const QDateTime &other)
{
    return NSDateUtils::daysOffsetBetweenStartDate(date, other);
}

double NSDateCategory::timeIntervalSince1970InMilliSecond(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch());
}

bool NSDateCategory::isEqualToDateIgnoringTime(const QDateTime &date, const QDateTime &other)
{
    // The validity checks are needed because two invalid dates compare equal in Qt.
    return date.isValid() && other.isValid() && localDate(date) == localDate(other);
}

bool NSDateCategory::isToday(const QDateTime &date) { return isEqualToDateIgnoringTime(date, DateClock::now()); }
// The reference is now plus 24 hours, but only its calendar day is compared, so any time tomorrow
// matches.
bool NSDateCategory::isTomorrow(const QDateTime &date) { return isEqualToDateIgnoringTime(date, dateTomorrow()); }
bool NSDateCategory::isYesterday(const QDateTime &date) { return isEqualToDateIgnoringTime(date, dateYesterday()); }

bool NSDateCategory::isSameWeekAsDate(const QDateTime &date, const QDateTime &other)
{
    // Only the week number is compared, not the year, so a week across New Year stays whole: 30
    // December 2024 and 2 January 2025 are both in week 1.
    if (!date.isValid() || !other.isValid() || week(date) != week(other))
        return false;
    // Week numbers repeat every year, so the dates must also lie less than seven days apart. Two
    // moments of one week, from Monday 0:00 to Sunday 23:59, pass this limit.
    return std::llabs(date.secsTo(other)) < kWeek;
}

bool NSDateCategory::isThisWeek(const QDateTime &date) { return isSameWeekAsDate(date, DateClock::now()); }
// Moves the reference by a week and reuses the same test, so the answer follows calendar weeks and
// not the next seven days.
bool NSDateCategory::isNextWeek(const QDateTime &date) { return isSameWeekAsDate(date, DateClock::now().addSecs(kWeek)); }
bool NSDateCategory::isLastWeek(const QDateTime &date) { return isSameWeekAsDate(date, DateClock::now().addSecs(-kWeek)); }

bool NSDateCategory::isSameMonthAsDate(const QDateTime &date, const QDateTime &other)
{
    // The year has to match too, or March of any year would count as the same month.
    return year(date) == year(other) && month(date) == month(other);
}

bool NSDateCategory::isThisMonth(const QDateTime &date) { return isSameMonthAsDate(date, DateClock::now()); }
bool NSDateCategory::isSameYearAsDate(const QDateTime &date, const QDateTime &other) { return year(date) == year(other); }
bool NSDateCategory::isThisYear(const QDateTime &date) { return isSameYearAsDate(date, DateClock::now()); }
bool NSDateCategory::isNextYear(const QDateTime &date) { return year(date) == year(DateClock::now()) + 1; }
bool NSDateCategory::isLastYear(const QDateTime &date) { return year(date) == year(DateClock::now()) - 1; }
bool NSDateCategory::isEarlierThanDate(const QDateTime &date, const QDateTime &other) { return date < other; }
bool NSDateCategory::isLaterThanDate(const QDateTime &date, const QDateTime &other) { return date > other; }
bool NSDateCategory::isInFuture(const QDateTime &date) { return date > DateClock::now(); }
bool NSDateCategory::isInPast(const QDateTime &date) { return date < DateClock::now(); }

bool NSDateCategory::isTypicallyWeekend(const QDateTime &date)
{
    const auto number = weekday(date);
    return number == 1 || number == 7;
}

bool NSDateCategory::isTypicallyWorkday(const QDateTime &date) { return !isTypicallyWeekend(date); }

QString NSDateCategory::weekdayName(qint64 number)
{
    // Indexed by weekday number minus one, so the list must start with Sunday.
    static const char *const names[] = {"日", "一", "二", "三", "四", "五", "六"};
    if (number < 1 || number > 7)
        return {};
    return QString::fromUtf8(names[number - 1]);
}

QString NSDateCategory::weekdayFormater(const QDateTime &date)
{
    const auto name = weekdayName(weekday(date));
    return name.isEmpty() ? name : QStringLiteral("星期") + name;
}

QString NSDateCategory::weekdayTwoFormater(const QDateTime &date)
{
    const auto name = weekdayName(weekday(date));
    return name.isEmpty() ? name : QStringLiteral("周 ") + name;
}

QString NSDateCategory::weekdayThreeFormater(const QDateTime &date)
{
    const auto name = weekdayName(weekday(date));
    return name.isEmpty() ? name : QStringLiteral("周") + name;
}

QString NSDateCategory::dateDescriptionForChat(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The order decides the label: today and yesterday usually also pass the week test below, and
    // would show as a weekday if it came first.
    if (isToday(date))
        return DateFormatter::format(date, QStringLiteral("HH:mm"));
    if (isYesterday(date))
        return DateFormatter::format(date, QStringLiteral("昨天 HH:mm"));
    // Covers the current and the previous calendar week with the same form, so the label does not
    // tell which of the two it is.
    if (isThisWeek(date) || isLastWeek(date))
        return QStringLiteral("%1 %2").arg(weekdayFormater(date), DateFormatter::format(date, QStringLiteral("HH:mm")));
    if (isThisYear(date))
        return DateFormatter::format(date, QStringLiteral("MM月dd日 HH:mm"));
    // Outside the current year the time of day gives way to the year.
    return DateFormatter::format(date, QStringLiteral("yyyy年MM月dd日"));
}

// Takes the same branches as dateDescriptionForChat but gives shorter labels: the time appears
// only for today, and older dates show a day, a weekday or a short date alone.
QString NSDateCategory::dateDescriptionForConversation(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    if (isToday(date))
        return DateFormatter::format(date, QStringLiteral("HH:mm"));
    if (isYesterday(date))
        return QStringLiteral("昨天");
    if (isThisWeek(date) || isLastWeek(date))
        return weekdayFormater(date);
    if (isThisYear(date))
        return DateFormatter::format(date, QStringLiteral("MM/dd"));
    return DateFormatter::format(date, QStringLiteral("yy/MM/dd/"));
}

QString NSDateCategory::timeIntervalDescription(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Kept as a fraction, so 59.9 seconds still count as below a minute. A future date gives a
    // negative number and takes the first branch.
    const double s = double(date.msecsTo(DateClock::now())) / 1000.0;
    if (s < 60)
        return text(1);
    if (s < 3600)
        return textWithCount(2, s / 60);
    if (s < 86400)
        return textWithCount(3, s / 3600);
    // The limits are plain spans: 2592000 seconds are 30 days and 31536000 are 365. A date 29 days
    // back shows a day count, one 40 days back its month and day, and one 400 days back "1年前".
    if (s < 2592000)
        return textWithCount(4, s / 86400);
    if (s < 31536000)
        return DateFormatter::format(date, text(5));
    return textWithCount(6, s / 31536000);
}

QString NSDateCategory::formattedDateDescription(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const qint64 s = date.msecsTo(DateClock::now()) / 1000;
    if (s <= 59)
        return text(1);
    if (s <= 3599)
        return textWithCount(2, double(s / 60));
    // Up to six hours back the elapsed time wins over the calendar day: at 01:00, a date of 23:00
    // the evening before is 7200 seconds old and shows "2小时前", not "yesterday".
    if (s <= 21599)
        return textWithCount(3, double(s / 3600));
    // From here on calendar days decide, not elapsed hours, so ten hours ago can be today or
    // yesterday.
    const auto back = daysBackInSeconds(date);
    if (back == 0)
        return text(14).arg(DateFormatter::format(date, QStringLiteral("HH:mm")));
    if (back == kDay)
        return text(7).arg(DateFormatter::format(date, QStringLiteral("HH:mm")));
    return DateFormatter::format(date, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString NSDateCategory::minuteDescription(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const auto back = daysBackInSeconds(date);
    if (back == 0)
        return DateFormatter::format(date, QStringLiteral("ah:mm"));
    if (back == kDay)
        return text(7).arg(DateFormatter::format(date, QStringLiteral("ah:mm")));
    // Two to six days back show the weekday. Seven days back equals kWeek and gets the full date,
    // since the weekday would be the same as today's.
    if (back < kWeek)
        return DateFormatter::format(date, QStringLiteral("EEEE ah:mm"));
    return DateFormatter::format(date, QStringLiteral("yyyy-MM-dd ah:mm"));
}

QString NSDateCategory::formattedTime(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Midnight of the current day in the pinned zone is the zero point for the hour bands below.
    const QDateTime todayStart(localDate(DateClock::now()), QTime(0, 0), DateClock::timeZone());
    const qint64 h = todayStart.secsTo(date) / 3600;
    // The 12-hour branch needs a word for the part of the day, as h:mm alone is ambiguous. A date
    // at 15:20 today gives h = 15 and the pattern "下午h:mm", shown as 下午3:20.
    if (localeUsesTwelveHourClock()) {
        if (h >= 0 && h <= 6)
            return DateFormatter::format(date, text(9));
        if (h >= 7 && h <= 11)
            return DateFormatter::format(date, text(10));
        if (h >= 12 && h <= 17)
            return DateFormatter::format(date, text(11));
        if (h >= 18 && h <= 24)
            return DateFormatter::format(date, text(12));
        // Hours before today's midnight are negative: yesterday at 10:00 gives -14.
        if (h >= -24 && h <= -1)
            return DateFormatter::format(date, text(13));
        return DateFormatter::format(date, QStringLiteral("yyyy-MM-dd"));
    }
    if (h >= 0 && h <= 24)
        return DateFormatter::format(date, QStringLiteral("HH:mm"));
    // Text 8 already holds the time fields, so it goes to the formatter as a pattern and not
    // through arg.
    if (h >= -24 && h <= -1)
        return DateFormatter::format(date, text(8));
    return DateFormatter::format(date, QStringLiteral("yyyy-MM-dd"));
}

QString NSDateCategory::formattedTimeFromTimeInterval(double interval)
{
    // Accepts seconds or milliseconds, told apart by size; a number that yields no date ends as an
    // empty label.
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(interval));
}
