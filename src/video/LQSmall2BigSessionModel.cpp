/*
 * Turns byte counts and remaining seconds into display text. The number and its unit come from two
 * functions that test the same limits in the same order, so a change to one must be made in the
 * other or sizeText will pair them wrongly.
 */
#include "video/LQSmall2BigSessionModel.h"

namespace {

constexpr quint64 kKB = 1024;
constexpr quint64 kMB = kKB * 1024;
constexpr quint64 kGB = kMB * 1024;

} // namespace

float LQSmall2BigSessionModel::calculateFileSizeInUnit(quint64 bytes)
{
    if (bytes >= kGB)
        return float(double(bytes) / double(kGB));
    if (bytes >= kMB)
        return float(double(bytes) / double(kMB));
    if (bytes < kKB)
        return float(bytes);
    return float(double(bytes) / double(kKB));
}

QString LQSmall2BigSessionModel::calculateUnit(quint64 bytes)
{
    if (bytes >= kGB)
        return QStringLiteral("GB");
    if (bytes >= kMB)
        return QStringLiteral("MB");
    if (bytes < kKB)
        return QStringLiteral("B");
    return QStringLiteral("KB");
}

QString LQSmall2BigSessionModel::sizeText(quint64 bytes)
{
    // 1536 bytes give 1.5 and KB, so the text is "1.50 KB"; zero gives "0.00 B".
    return QStringLiteral("%1 %2").arg(double(calculateFileSizeInUnit(bytes)), 0, 'f', 2).arg(calculateUnit(bytes));
}

// 3725 seconds leave 125 after the hour and 5 after the minutes, giving "1 小时 2 分 5 秒". Zero or a
// negative value gives an empty string, and 3600 gives "1 小时 " with its trailing space.
QString LQSmall2BigSessionModel::remainingTimeText(qint64 seconds)
{
    QString text;
    if (seconds >= 3600) {
        text += QStringLiteral("%1 小时 ").arg(seconds / 3600);
        seconds %= 3600;
    }
    if (seconds >= 60) {
        text += QStringLiteral("%1 分 ").arg(seconds / 60);
        seconds %= 60;
    }
    if (seconds > 0)
        text += QStringLiteral("%1 秒").arg(seconds);
    return text;
}
