#pragma once

#include <QString>

// The relative time of a "yyyy-MM-dd HH:mm:ss" text read in the device's time
// zone, as lists of requests, homework and comments show it: "刚刚" (4 s or
// less), "N秒前", "N分钟前", "N小时前" within a day, "昨天 HH:mm", "MM-dd HH:mm"
// this year, else "yyyy-MM-dd HH:mm". A text that is not such a date comes
// back unchanged.
[[nodiscard]] QString timeAgoText(const QString &text);
