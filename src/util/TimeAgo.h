#pragma once

#include <QString>

namespace TimeAgo {

// The relative time of a "yyyy-MM-dd HH:mm:ss" text against now: "刚刚",
// "N秒前", "N分钟前", "N小时前", "昨天 HH:mm", "MM-dd HH:mm", or
// "yyyy-MM-dd HH:mm" for an earlier year; a text that is no date comes back as it is.
[[nodiscard]] QString text(const QString &text);

} // namespace TimeAgo
