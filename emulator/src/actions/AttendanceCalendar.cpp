/*
 * Converts between day counts, seconds of local wall time and their zero-padded texts, and answers
 * calendar questions about a day. Days are plain integers, so callers step and compare them with
 * ordinary arithmetic. The clock is read in local time, but the date is then counted as if it were
 * UTC, which keeps zone offsets out of the sums. Nothing is kept between calls.
 */
#include "AttendanceCalendar.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace attendancecalendar {

namespace {

using namespace std::chrono;

year_month_day ymd(std::int64_t day)
{
    return year_month_day{sys_days{days{day}}};
}

std::tm localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

} // namespace

std::int64_t today()
{
    // Counts the local date, not the UTC one: at 01:00 on 2 January 1970 in a UTC+8 zone this
    // gives 1, though UTC is still on 1 January.
    const auto tm = localNow();
    const year_month_day date{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)}, std::chrono::day{unsigned(tm.tm_mday)}};
    return sys_days{date}.time_since_epoch().count();
}

std::string nowText()
{
    const auto tm = localNow();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::string dayText(std::int64_t day)
{
    const auto d = ymd(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buffer;
}

std::optional<std::int64_t> parseDay(const std::string &text)
{
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    char tail = 0;
    // The %c must stay unmatched: "2026-1-011" also has ten characters, but leaves a "1" over and
    // scans four fields.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
        return std::nullopt;
    const year_month_day date{year{y}, month{m}, std::chrono::day{d}};
    // Turns down dates that scan well but do not exist, such as 2026-02-30.
    if (!date.ok())
        return std::nullopt;
    return sys_days{date}.time_since_epoch().count();
}

std::optional<std::int64_t> parseMoment(const std::string &text)
{
    // Digits where digits belong: sscanf alone would take " 9" or "+9" as an
    // hour, and a stored text that sorts apart from its moment.
    if ((text.size() != 16 && text.size() != 19) || text[10] != ' ')
        return std::nullopt;
    const auto day = parseDay(text.substr(0, 10));
    if (!day)
        return std::nullopt;
    const auto two = [&text](size_t at) -> int {
        const char a = text[at];
        const char b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return -1;
        return (a - '0') * 10 + (b - '0');
    };
    const int h = two(11);
    const int mi = two(14);
    const int s = text.size() == 19 ? two(17) : 0;
    if (text[13] != ':' || (text.size() == 19 && text[16] != ':'))
        return std::nullopt;
    // A pair that is not two digits came back from two() as -1 and fails here.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    // "1970-01-02 01:30" gives 86400 + 3600 + 1800 = 91800.
    return *day * 86400 + h * 3600 + mi * 60 + s;
}

std::string momentText(std::int64_t moment)
{
    // Rounds down before 1970 as well: moment -1 gives day -1 and second 86399, so 23:59:59 on
    // 1969-12-31. Plain division would give day 0 and a negative second.
    const auto day = moment >= 0 ? moment / 86400 : (moment - 86399) / 86400;
    const auto second = moment - day * 86400;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", int(second / 3600), int(second / 60 % 60),
                  int(second % 60));
    return dayText(day) + buffer;
}

bool isWeekend(std::int64_t day)
{
    const weekday w{sys_days{days{day}}};
    return w == Saturday || w == Sunday;
}

bool isHoliday(std::int64_t day)
{
    const auto d = ymd(day);
    const unsigned m = unsigned(d.month());
    const unsigned dd = unsigned(d.day());
    // Fixed dates, the same in each year: 1 January, 1 to 3 May and 1 to 7 October.
    return (m == 1 && dd == 1) || (m == 5 && dd <= 3) || (m == 10 && dd <= 7);
}

int dayOfMonth(std::int64_t day)
{
    return int(unsigned(ymd(day).day()));
}

std::int64_t firstOfMonth(std::int64_t day)
{
    const auto d = ymd(day);
    return sys_days{d.year() / d.month() / 1}.time_since_epoch().count();
}

int daysInMonth(std::int64_t day)
{
    const auto d = ymd(day);
    return int(unsigned(year_month_day_last{d.year() / d.month() / last}.day()));
}

} // namespace attendancecalendar
