#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>

// The clock, time zone and locale every date helper works in. Defaults: the
// system clock and time zone and the Chinese locale the app's texts use;
// tests pin all three. Main thread only.
class DateClock final
{
public:
    DateClock() = delete;

    [[nodiscard]] static QDateTime now();
    [[nodiscard]] static QTimeZone timeZone();
    [[nodiscard]] static QLocale locale();

    static void setNow(std::function<QDateTime()> now); // empty: the system clock
    static void setTimeZone(const QTimeZone &zone);      // invalid: the system's
    static void setLocale(const QLocale &locale);
    static void reset();

    // `date` as wall time of the pinned zone.
    [[nodiscard]] static QDateTime local(const QDateTime &date);
};
