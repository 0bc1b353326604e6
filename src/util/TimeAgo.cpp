/*
 * Parses the text, then picks the wording from its age: elapsed seconds within the last day,
 * calendar days after that. DateClock supplies now and the local calendar day.
 */
#include "util/TimeAgo.h"

#include "util/DateClock.h"
#include "util/NSDateFormatterCategory.h"

namespace TimeAgo {

QString text(const QString &dateTime)
{
    const auto date = NSDateFormatterCategory::dateFormatterWithFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          .dateFromString(dateTime);
    if (!date.isValid())
        return dateTime;
    const auto now = DateClock::now();
    const qint64 seconds = date.secsTo(now);
    const auto formatted = [&date](const char *pattern) {
        return NSDateFormatterCategory::dateFormatterWithFormat(QLatin1String(pattern)).stringFromDate(date);
    };
    // The year test wins over closeness: at 00:01 on 1 January, a text from two minutes earlier is
    // shown with its full date.
    if (DateClock::local(date).date().year() < DateClock::local(now).date().year() || seconds >= 365LL * 86400)
        return formatted("yyyy-MM-dd HH:mm");
    if (seconds < 86400) {
        // Dates in the future have negative seconds and land here too.
        if (seconds <= 4)
            return QStringLiteral("刚刚");
        if (seconds < 60)
            return QStringLiteral("%1秒前").arg(seconds);
        if (seconds < 3600)
            return QStringLiteral("%1分钟前").arg(seconds / 60);
        return QStringLiteral("%1小时前").arg(seconds / 3600);
    }
    // At least 24 hours have passed, yet the calendar decides: 1 May 23:00 seen on 3 May at 01:00
    // is 26 hours old but two days back, so it isn't "昨天".
    const auto days = DateClock::local(date).date().daysTo(DateClock::local(now).date());
    if (days == 1)
        return QStringLiteral("昨天 ") + formatted("HH:mm");
    return formatted("MM-dd HH:mm");
}

} // namespace TimeAgo
