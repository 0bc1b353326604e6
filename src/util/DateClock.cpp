/*
 * Keeps the one process-wide clock, zone and locale behind static accessors. Unset values fall
 * back to the system at each read, so later system changes are followed.
 */
#include "util/DateClock.h"

namespace {

// An empty function and a default, invalid zone both mean "use the system's".
struct State
{
    std::function<QDateTime()> now;
    QTimeZone zone;
    QLocale locale{QLocale::Chinese, QLocale::China};
};

State &state()
{
    static State current;
    return current;
}

} // namespace

QDateTime DateClock::now()
{
    const auto &current = state();
    return current.now ? current.now() : QDateTime::currentDateTime();
}

QTimeZone DateClock::timeZone()
{
    const auto &zone = state().zone;
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QLocale DateClock::locale()
{
    return state().locale;
}

void DateClock::setNow(std::function<QDateTime()> now)
{
    state().now = std::move(now);
}

void DateClock::setTimeZone(const QTimeZone &zone)
{
    state().zone = zone;
}

void DateClock::setLocale(const QLocale &locale)
{
    state().locale = locale;
}

void DateClock::reset()
{
    // A fresh State restores all three defaults at once.
    state() = State{};
}

QDateTime DateClock::local(const QDateTime &date)
{
    return date.toTimeZone(timeZone());
}
