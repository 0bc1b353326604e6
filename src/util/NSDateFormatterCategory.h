#pragma once

#include "util/DateFormatter.h"

// Formatter factories; each call makes a new formatter.
class NSDateFormatterCategory final
{
public:
    NSDateFormatterCategory() = delete;

    [[nodiscard]] static DateFormatter dateFormatter();
    [[nodiscard]] static DateFormatter dateFormatterWithFormat(const QString &pattern);
    [[nodiscard]] static DateFormatter defaultDateFormatter(); // "yyyy-MM-dd HH:mm:ss"
    [[nodiscard]] static DateFormatter dateFormatterYYYYMMDD(); // "yyyy-MM-dd"
};
