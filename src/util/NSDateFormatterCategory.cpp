/*
 * Builds DateFormatter objects for callers, taking the two fixed patterns from NSDateUtils, so
 * texts written here and there share one definition of each pattern.
 */
#include "util/NSDateFormatterCategory.h"

#include "util/NSDateUtils.h"

DateFormatter NSDateFormatterCategory::dateFormatter()
{
    return DateFormatter();
}

DateFormatter NSDateFormatterCategory::dateFormatterWithFormat(const QString &pattern)
{
    return DateFormatter(pattern);
}

DateFormatter NSDateFormatterCategory::defaultDateFormatter()
{
    return DateFormatter(NSDateUtils::timestampFormatString());
}

DateFormatter NSDateFormatterCategory::dateFormatterYYYYMMDD()
{
    return DateFormatter(NSDateUtils::dateFormatString());
}
