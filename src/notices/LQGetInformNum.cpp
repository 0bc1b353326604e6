#include "notices/LQGetInformNum.h"

#include "platform/foundation/UserDefaults.h"

QString LQGetInformNum::keyForType(const QString &type)
{
    static const struct { const char *type; const QString *key; } kinds[] = {
        {"1", &kSystemKey}, {"3", &kSystemKey}, {"8", &kSystemKey}, {"9", &kSystemKey},
        {"2", &kAttendanceKey}, {"6", &kAttendanceKey},
        {"7", &kGradeKey},
        {"11", &kMasterOrderKey},
        {"14", &kStudentLeaveKey},
        {"15", &kTeacherLeaveKey},
    };
    for (const auto &kind : kinds) {
        if (type == QLatin1String(kind.type))
            return *kind.key;
    }
    return {};
}

void LQGetInformNum::setInformNumWith(const QString &type)
{
    const auto key = keyForType(type);
    if (key.isEmpty())
        return;
    auto &defaults = platform::UserDefaults::standard();
    defaults.setInteger(key, defaults.integerForKey(key, 0) + 1);
}

qint64 LQGetInformNum::getInformNumWith(const QString &type)
{
    const auto key = keyForType(type);
    return key.isEmpty() ? 0 : platform::UserDefaults::standard().integerForKey(key, 0);
}

void LQGetInformNum::resetInformNumWith(const QString &type)
{
    const auto key = keyForType(type);
    if (!key.isEmpty())
        platform::UserDefaults::standard().setInteger(key, 0);
}

qint64 LQGetInformNum::getAllInformNum()
{
    qint64 sum = 0;
    for (const auto *key : {&kSystemKey, &kAttendanceKey, &kGradeKey, &kMasterOrderKey, &kStudentLeaveKey,
                            &kTeacherLeaveKey})
        sum += platform::UserDefaults::standard().integerForKey(*key, 0);
    return sum;
}
