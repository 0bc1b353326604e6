/*
 * Turns a notice into a JSON object and back. Both directions spell out the same keys by hand, so
 * a key renamed in one must be renamed in the other. Null strings get no key and read back as
 * null, while empty ones are still written.
 */
#include "camera/VyrSystemNotice.h"

namespace {

QString text(const QJsonObject &coder, const char *key)
{
    // A missing key and a value of another type, such as a number, both give a null string.
    const QJsonValue value = coder.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

QJsonObject VyrSystemNotice::encodeWithCoder() const
{
    QJsonObject coder;
    coder.insert(QStringLiteral("noticeCmd"), noticeCmd);
    const auto put = [&coder](const char *key, const QString &value) {
        if (!value.isNull())
            coder.insert(QLatin1String(key), value);
    };
    put("noticeId", noticeId);
    put("noticeKindId", noticeKindId);
    put("noticeKindName", noticeKindName);
    put("noticeGroupId", noticeGroupId);
    put("noticeTitle", noticeTitle);
    put("noticeContent", noticeContent);
    put("noticeDateTime", noticeDateTime);
    coder.insert(QStringLiteral("unRead"), unRead);
    return coder;
}

VyrSystemNotice VyrSystemNotice::initWithCoder(const QJsonObject &coder)
{
    VyrSystemNotice notice;
    notice.noticeCmd = coder.value(QStringLiteral("noticeCmd")).toInt();
    notice.noticeId = text(coder, "noticeId");
    notice.noticeKindId = text(coder, "noticeKindId");
    notice.noticeKindName = text(coder, "noticeKindName");
    notice.noticeGroupId = text(coder, "noticeGroupId");
    notice.noticeTitle = text(coder, "noticeTitle");
    notice.noticeContent = text(coder, "noticeContent");
    notice.noticeDateTime = text(coder, "noticeDateTime");
    notice.unRead = coder.value(QStringLiteral("unRead")).toBool();
    return notice;
}

bool VyrSystemNotice::isEqual(const VyrSystemNotice &other) const
{
    // A notice without an id is not even equal to itself, so a search by == never finds it.
    return !noticeId.isNull() && !other.noticeId.isNull() && noticeId == other.noticeId;
}
