/*
 * Checks the date helpers that turn instants into chat labels, relative times, parsed server
 * timestamps and calendar differences. They read zone, locale and current time from DateClock,
 * which is shared state, so the fixture pins zone and locale before each test and resets the clock
 * afterwards. Tests whose result depends on the present set "now" themselves before calling a
 * helper. Most cases sit in tables around the borders where such code goes wrong: midnight, year
 * ends, ISO weeks, month ends and unit thresholds.
 */
#include "util/DateClock.h"
#include "util/DateFormatter.h"
#include "util/NSDateCategory.h"
#include "util/NSDateUtils.h"
#include "util/TimeAgo.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Eight hours ahead of UTC for the dates used here, with no daylight saving, so the conversions
// can be done by hand.
const QTimeZone kShanghai("Asia/Shanghai");

// Builds a wall-clock time in the pinned zone; leaving out the time means midnight.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), kShanghai);
}

// Every case runs in a pinned zone and locale with a chosen "now".
class DateHelpersTest : public ::testing::Test
{
protected:
    // Sets no "now", so a test that needs one must call setNow itself.
    void SetUp() override
    {
        DateClock::setTimeZone(kShanghai);
        DateClock::setLocale(QLocale(QLocale::Chinese, QLocale::China));
    }
    // Undoes zone, locale and "now" together, so nothing pinned here reaches a later suite in the
    // same process.
    void TearDown() override { DateClock::reset(); }

    // Freezes the clock at one instant. The lambda copies it, because DateClock calls the function
    // after the caller's argument is gone.
    static void setNow(const QDateTime &now)
    {
        DateClock::setNow([now] { return now; });
    }
};

// The labels go by calendar day and week, not by elapsed time. At 00:00:01 on 1 January a moment
// two seconds earlier is already yesterday. 26 December 2025 lies in the ISO week before and still
// gets its weekday, while 10 December is older and gets a date, with the year because that
// differs.
TEST_F(DateHelpersTest, ChatAndConversationLabelsAroundMidnightAndYearEnds)
{
    // 2026-01-01 is a Thursday; ISO week 1 of 2026 began on Monday 2025-12-29.
    const struct { const char *name; QDateTime now; QDateTime date; const char *chat; const char *conversation; } cases[] = {
        {"same day, one second after midnight", at(2026, 1, 1, 0, 0, 1), at(2026, 1, 1, 0, 0, 0), "00:00", "00:00"},
        {"one second before midnight is yesterday", at(2026, 1, 1, 0, 0, 1), at(2025, 12, 31, 23, 59, 59),
         "昨天 23:59", "昨天"},
        {"this week across the year end", at(2026, 1, 1, 12), at(2025, 12, 29, 8, 5), "星期一 08:05", "星期一"},
        {"last week across the year end", at(2026, 1, 1, 12), at(2025, 12, 26, 20, 0), "星期五 20:00", "星期五"},
        {"older, earlier year", at(2026, 1, 1, 12), at(2025, 12, 10, 9, 30), "2025年12月10日", "25/12/10/"},
        {"older, same year", at(2026, 6, 15, 12), at(2026, 3, 2, 7, 45), "03月02日 07:45", "03/02"},
        {"just before midnight, today", at(2026, 6, 15, 23, 59, 59), at(2026, 6, 15, 0, 0, 0), "00:00", "00:00"},
        {"first instant of New Year seen on New Year's Eve", at(2025, 12, 31, 23, 0), at(2026, 1, 1, 0, 0), "星期四 00:00",
         "星期四"},
        {"an earlier century", at(2026, 6, 15, 12), at(1999, 12, 31, 23, 59), "1999年12月31日", "99/12/31/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the calls below, since both labels are worked out against "now".
        setNow(c.now);
        EXPECT_EQ(NSDateCategory::dateDescriptionForChat(c.date), QString::fromUtf8(c.chat));
        // The conversation list uses a shorter form than the chat: no time beside yesterday or a
        // weekday, and a two-digit year. The slash at the end of "25/12/10/" belongs to the
        // expected text.
        EXPECT_EQ(NSDateCategory::dateDescriptionForConversation(c.date), QString::fromUtf8(c.conversation));
    }
}

TEST_F(DateHelpersTest, LabelsFollowThePinnedZoneNotTheSystemOne)
{
    // 16:30 UTC on 31 December is already New Year's Day in Shanghai.
    setNow(at(2026, 1, 1, 10));
    // 16:30 plus 8 hours is 00:30 on 1 January, the same day as "now". Read in UTC it would be 31
    // December and count as yesterday.
    const auto instant = QDateTime(QDate(2025, 12, 31), QTime(16, 30), QTimeZone::utc());
    EXPECT_EQ(NSDateCategory::dateDescriptionForChat(instant), QStringLiteral("00:30"));
    EXPECT_TRUE(NSDateCategory::isToday(instant));
}

// A bare number is taken as seconds or milliseconds by its size. Up to and including 1.4e11 it is
// seconds and is multiplied by 1000, giving 1.4e14 ms; from just above it is used as milliseconds
// unchanged.
TEST_F(DateHelpersTest, MillisecondsAndSecondsThreshold)
{
    const struct { const char *name; double value; qint64 expectedMs; } cases[] = {
        {"seconds", 1.4e9, qint64(1.4e12)},
        {"milliseconds", 1.4e12, qint64(1.4e12)},
        {"1.4e11 itself is seconds", 1.4e11, qint64(1.4e14)},
        {"just above is milliseconds", 1.4e11 + 1, 140000000001LL},
        {"zero", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto date = NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(c.value);
        // An invalid date has no meaningful milliseconds, so the case stops here before they are
        // compared.
        ASSERT_TRUE(date.isValid());
        EXPECT_EQ(date.toMSecsSinceEpoch(), c.expectedMs);
    }
    // Infinity, 1e300 and NaN cannot be held in a 64-bit integer, and converting them would be
    // undefined in C++. NaN also fails every ordered comparison, so a threshold test alone does
    // not catch it.
    EXPECT_FALSE(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(1e300).isValid());
    EXPECT_FALSE(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(std::nan("")).isValid());
}

// Covers the three spellings of a weekday; the second differs from the third by the space in the
// middle.
TEST_F(DateHelpersTest, WeekdayNames)
{
    const struct { QDateTime date; const char *one; const char *two; const char *three; } cases[] = {
        {at(2026, 6, 15), "星期一", "周 一", "周一"},
        {at(2026, 6, 21), "星期日", "周 日", "周日"},
        {at(2026, 6, 20), "星期六", "周 六", "周六"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.one);
        EXPECT_EQ(NSDateCategory::weekdayFormater(c.date), QString::fromUtf8(c.one));
        EXPECT_EQ(NSDateCategory::weekdayTwoFormater(c.date), QString::fromUtf8(c.two));
        EXPECT_EQ(NSDateCategory::weekdayThreeFormater(c.date), QString::fromUtf8(c.three));
    }
    // Unlike QDate::dayOfWeek(), where Monday is 1 and Sunday 7, so the two numberings must not be
    // mixed.
    EXPECT_EQ(NSDateCategory::weekday(at(2026, 6, 21)), 1); // Sunday counts 1
    // 0 and 8 lie just outside the range 1 to 7 and give an empty name rather than wrapping round.
    EXPECT_TRUE(NSDateCategory::weekdayName(0).isEmpty());
    EXPECT_TRUE(NSDateCategory::weekdayName(8).isEmpty());
}

TEST_F(DateHelpersTest, ServerTimestampsParseStrictlyInThePinnedZone)
{
    const auto parsed = NSDateUtils::dateFromString(QStringLiteral("2026-03-02 07:45:09"));
    ASSERT_TRUE(parsed.isValid());
    // 07:45:09 in Shanghai is 8 hours earlier in UTC, which falls on the evening before, 1 March.
    EXPECT_EQ(parsed.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(23, 45, 9), QTimeZone::utc()));
    EXPECT_EQ(NSDateUtils::string(parsed), QStringLiteral("2026-03-02 07:45:09"));

    // In order: no seconds, empty, a month 13, no date at all, text after a valid date, and
    // full-width digits, which Unicode counts as digits but the format does not accept.
    const char *bad[] = {"2026-03-02 07:45", "", "2026-13-02 07:45:09", "garbage", "2026-03-02 07:45:09 extra",
                         "２０２６-03-02 07:45:09"};
    for (const auto *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(NSDateUtils::dateFromString(QString::fromUtf8(text)).isValid());
    }
}

// Checks the translation of Unicode date patterns into Qt's own. Letters with another meaning are
// swapped, EEEE to dddd and a to AP, and literal runs are quoted so that Qt does not read them as
// fields. Neighbouring literals merge: the quoted at and the space after it become one quoted
// piece, and a doubled quote stays doubled.
TEST_F(DateHelpersTest, UnicodePatternsBecomeQtFormatsWithLiteralsQuoted)
{
    const struct { const char *unicode; const char *qt; } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "yyyy'-'MM'-'dd' 'HH':'mm':'ss"},
        {"yy/MM/dd/", "yy'/'MM'/'dd'/'"},
        {"EEEE ah:mm", "dddd' 'APh':'mm"},
        {"'at' HH 'o''clock'", "'at 'HH' o''clock'"},
        {"MM月dd日", "MM'月'dd'日'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unicode);
        EXPECT_EQ(DateFormatter::qtFormat(QString::fromUtf8(c.unicode)), QString::fromUtf8(c.qt));
    }
    setNow(at(2026, 6, 15, 13, 5));
    // With an AM/PM marker in the format Qt's h counts to 12, so 13:05 prints as 1:05 and, below,
    // 00:05 as 12:05.
    EXPECT_EQ(DateFormatter(QStringLiteral("EEEE ah:mm")).stringFromDate(at(2026, 6, 15, 13, 5)),
              QStringLiteral("星期一 下午1:05"));
    EXPECT_EQ(DateFormatter(QStringLiteral("h:mm a")).stringFromDate(at(2026, 6, 15, 0, 5)),
              QStringLiteral("12:05 上午"));
}

TEST_F(DateHelpersTest, NoonIsAfternoon)
{
    // The noon hour is labelled afternoon (an hour-above-12 test would call it morning).
    EXPECT_EQ(NSDateUtils::timeHourMinuteWithPrefix(at(2026, 6, 15, 12, 30)), QStringLiteral("下午12:30"));
    EXPECT_EQ(NSDateUtils::timeHourMinuteWithPrefix(at(2026, 6, 15, 11, 59)), QStringLiteral("上午11:59"));
    // With both flags set the label gains a leading "pm"; the two calls above, without them, have
    // no such prefix.
    EXPECT_EQ(NSDateUtils::timeHourMinuteWithPrefix(at(2026, 6, 15, 13, 0), true, true), QStringLiteral("pm下午13:00"));
}

// "Now" is noon on Monday 15 June 2026, so the day before already belongs to the previous ISO
// week.
TEST_F(DateHelpersTest, CalendarTestsAndArithmetic)
{
    setNow(at(2026, 6, 15, 12));
    const auto now = DateClock::now();
    // Both comparisons are strict: an instant is neither earlier nor later than itself.
    EXPECT_FALSE(NSDateCategory::isEarlierThanDate(now, now));
    EXPECT_FALSE(NSDateCategory::isLaterThanDate(now, now));
    EXPECT_TRUE(NSDateCategory::isTomorrow(at(2026, 6, 16, 0, 0)));
    EXPECT_TRUE(NSDateCategory::isYesterday(at(2026, 6, 14, 23, 59)));
    // 8 June is the Monday that opens the previous week, its earliest day.
    EXPECT_TRUE(NSDateCategory::isLastWeek(at(2026, 6, 8)));
    EXPECT_FALSE(NSDateCategory::isThisWeek(at(2026, 6, 14))); // Sunday closes the previous ISO week
    EXPECT_EQ(NSDateCategory::nearestHour(), 12);
    // Counts full 24-hour spans, not midnights passed: 23:00 to 01:00 is 2 hours and gives 0,
    // while 01:00 to 01:00 gives 1. The next check spans 35 hours 59 minutes and also gives 1.
    EXPECT_EQ(NSDateUtils::daysOffsetBetweenStartDate(at(2026, 6, 14, 23), at(2026, 6, 15, 1)), 0);
    EXPECT_EQ(NSDateUtils::daysOffsetBetweenStartDate(at(2026, 6, 14, 1), at(2026, 6, 15, 1)), 1);
    EXPECT_EQ(NSDateUtils::daysBetweenCurrentDateAndDate(at(2026, 6, 16, 23, 59)), 1);
    EXPECT_EQ(NSDateUtils::stringYearMonthDayWithDate(), QStringLiteral("2026-06-15"));
    EXPECT_EQ(NSDateUtils::dateStandardFormatTimeZeroWithDate(at(2026, 6, 15, 18)), at(2026, 6, 15));
    // A day count too large for the calendar yields an invalid date instead of an overflowed one.
    EXPECT_FALSE(NSDateCategory::dateByAddingDays(now, std::numeric_limits<qint64>::max()).isValid());
}

// The difference is taken unit by unit from the largest down. From 10 January 2025 08:00 to 20
// March 2026 12:05:06, one year and two months lead to 10 March; the remaining ten days split into
// one week and three days, then come 4 hours, 5 minutes and 6 seconds.
TEST_F(DateHelpersTest, CalendarDifferenceTakesTheLargestWholeUnitsFirst)
{
    using C = NSDateCategory::Components;
    // The braces fill Components by position: year, month, day, hour, minute, second, week, then
    // the two weekday fields. Month ends clamp: 31 January plus a month is 28 February 10:00,
    // which leaves 23 hours to 1 March 09:00. In the case one second short of a year, eleven
    // months reach 30 November, and the 30 days left are 4 weeks and 2 days.
    const struct { const char *name; QDateTime from; QDateTime to; C expected; } cases[] = {
        {"same instant", at(2026, 6, 15, 12), at(2026, 6, 15, 12), C{}},
        {"every unit, ten days as a week and three days", at(2025, 1, 10, 8), at(2026, 3, 20, 12, 5, 6),
         C{1, 2, 3, 4, 5, 6, 1, 0, 0}},
        {"backwards, every field negative", at(2026, 3, 20, 12, 5, 6), at(2025, 1, 10, 8),
         C{-1, -2, -3, -4, -5, -6, -1, 0, 0}},
        {"month end clamps, then 23 hours", at(2026, 1, 31, 10), at(2026, 3, 1, 9), C{0, 1, 0, 23, 0, 0, 0, 0, 0}},
        {"across midnight is no day", at(2026, 6, 14, 23), at(2026, 6, 15, 1), C{0, 0, 0, 2, 0, 0, 0, 0, 0}},
        {"leap day to the next year's last February day", at(2024, 2, 29), at(2025, 2, 28), C{1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one second short of a year", at(2025, 12, 31, 23, 59, 59), at(2026, 12, 31, 23, 59, 58),
         C{0, 11, 2, 23, 59, 59, 4, 0, 0}},
        {"invalid date", QDateTime(), at(2026, 1, 1), C{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The end comes first and the start second; swapping them flips the sign of the fields.
        const auto got = NSDateCategory::componentsWithOffsetFromDate(c.to, c.from);
        // Compared field by field so that a failure names the unit that is off.
        EXPECT_EQ(got.year, c.expected.year);
        EXPECT_EQ(got.month, c.expected.month);
        EXPECT_EQ(got.week, c.expected.week);
        EXPECT_EQ(got.day, c.expected.day);
        EXPECT_EQ(got.hour, c.expected.hour);
        EXPECT_EQ(got.minute, c.expected.minute);
        EXPECT_EQ(got.second, c.expected.second);
        // The difference never fills these two in the cases here, whatever the dates are.
        EXPECT_EQ(got.weekday, 0);
        EXPECT_EQ(got.weekdayOrdinal, 0);
    }
}

// Time is measured back from noon and rounded down: 07:30 is four and a half hours ago and reads
// as 4 hours. 01:05 the same day is too far back for an hour count and gets "today" with the time.
// A date in the future counts as just now.
TEST_F(DateHelpersTest, RelativeLabels)
{
    setNow(at(2026, 6, 15, 12));
    const struct { const char *name; QDateTime date; const char *described; } cases[] = {
        {"seconds ago", at(2026, 6, 15, 11, 59, 30), "刚刚"},
        {"in the future", at(2026, 6, 15, 13), "刚刚"},
        {"minutes", at(2026, 6, 15, 11, 15), "45分钟前"},
        {"hours", at(2026, 6, 15, 7, 30), "4小时前"},
        {"earlier today", at(2026, 6, 15, 1, 5), "今天 01:05"},
        {"yesterday", at(2026, 6, 14, 1, 5), "昨天 01:05"},
        {"older", at(2026, 6, 1, 9, 0), "2026-06-01 09:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSDateCategory::formattedDateDescription(c.date), QString::fromUtf8(c.described));
    }
    EXPECT_EQ(NSDateCategory::timeIntervalDescription(at(2026, 6, 12, 12)), QStringLiteral("3天前"));
    EXPECT_EQ(NSDateCategory::timeIntervalDescription(at(2024, 6, 12, 12)), QStringLiteral("2年前"));
    EXPECT_EQ(NSDateCategory::minuteDescription(at(2026, 6, 14, 15, 5)), QStringLiteral("昨天 下午3:05"));
    // 10 June is a Wednesday in the week before, still near enough for a weekday in place of a
    // date.
    EXPECT_EQ(NSDateCategory::minuteDescription(at(2026, 6, 10, 9, 5)), QStringLiteral("星期三 上午9:05"));
    EXPECT_EQ(NSDateCategory::formattedTime(at(2026, 6, 14, 20, 0)), QStringLiteral("昨天 20:00"));
    // A key without a translation comes back as it is, so a gap shows up as the key and not as an
    // empty label.
    EXPECT_EQ(NSDateCategory::localizedString(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
}

} // namespace

// The relative time that request, homework and comment lists show.
TEST_F(DateHelpersTest, TimeAgoText)
{
    // Set directly instead of through setNow; the lambda needs no capture because kShanghai is a
    // namespace-scope constant.
    DateClock::setNow([] { return QDateTime(QDate(2026, 5, 20), QTime(10, 0), kShanghai); });
    // Here the input is the server's text, not a date. Against 10:00 on 20 May 2026 the unit grows
    // from seconds to minutes to hours, then yesterday with a time, then month and day, and the
    // year appears only once it differs. Three seconds ahead must read as just now, not as a
    // negative count.
    const struct { const char *at; const char *text; } cases[] = {
        {"2026-05-20 10:00:03", "刚刚"}, // a server clock slightly ahead
        {"2026-05-20 09:59:30", "30秒前"},
        {"2026-05-20 09:55:00", "5分钟前"},
        {"2026-05-20 07:00:00", "3小时前"},
        {"2026-05-19 08:05:00", "昨天 08:05"},
        {"2026-05-10 08:05:00", "05-10 08:05"},
        {"2025-12-30 08:05:00", "2025-12-30 08:05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(timeAgoText(QString::fromUtf8(c.at)), QString::fromUtf8(c.text));
    }
}
