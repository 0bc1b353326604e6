#include "notices/LQGetInformNum.h"

#include "platform/foundation/UserDefaults.h"

#include <climits>

namespace {

qint64 stored(const QString &key)
{
    return platform::UserDefaults::standard().integerForKey(key, 0);
}

} // namespace

QStringList LQGetInformNum::allKeys()
{
    return {kSystemKey, kAttendanceKey, kGradeKey, kMasterOrderKey, kStudentLeaveKey, kTeacherLeaveKey};
}

qint64 LQGetInformNum::typeNumber(const QString &type)
{
    int i = 0;
    const int n = int(type.size());
    while (i < n && (type.at(i) == u' ' || (type.at(i) >= u'\t' && type.at(i) <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (type.at(i) == u'+' || type.at(i) == u'-')) {
        negative = type.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < n && type.at(i) >= u'0' && type.at(i) <= u'9'; ++i) {
        value = value * 10 + (type.at(i).unicode() - u'0');
        if (value > INT_MAX)
            return 0; // beyond any counted type
    }
    return negative ? -value : value;
}

QString LQGetInformNum::counterKey(const QString &type)
{
    switch (typeNumber(type)) {
    case 1:
    case 3:
    case 8:
    case 9:
        return kSystemKey;
    case 2:
    case 6:
        return kAttendanceKey;
    case 7:
        return kGradeKey;
    case 11:
        return kMasterOrderKey;
    case 14:
        return kStudentLeaveKey;
    case 15:
        return kTeacherLeaveKey;
    default:
        return {};
    }
}

void LQGetInformNum::setInformNumWith(const QString &type)
{
    const auto key = counterKey(type);
    if (key.isNull())
        return;
    const auto value = static_cast<qint32>(stored(key));
    platform::UserDefaults::standard().setInteger(key, qint64(value) + 1);
}

qint64 LQGetInformNum::getInformNumWith(const QString &type)
{
    const auto key = counterKey(type);
    return key.isNull() ? 0 : stored(key);
}

void LQGetInformNum::resetInformNumWith(const QString &type)
{
    const auto key = counterKey(type);
    if (!key.isNull())
        platform::UserDefaults::standard().setInteger(key, 0);
}

void LQGetInformNum::resetAllInformNum()
{
    for (const auto &key : allKeys())
        platform::UserDefaults::standard().setInteger(key, 0);
}

qint64 LQGetInformNum::getAllInformNum()
{
    qint64 sum = 0;
    for (const auto &key : allKeys())
        sum += stored(key);
    return sum;
}
