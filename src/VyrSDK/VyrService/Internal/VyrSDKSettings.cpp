/*
 * Keeps one process-wide settings value behind a mutex; readers take a whole copy under the lock,
 * so a concurrent write cannot show them half-updated strings.
 */
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"

#include <mutex>

namespace {

std::mutex &settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

VyrSDKSettings &settingsStore()
{
    static VyrSDKSettings settings;
    return settings;
}

} // namespace

VyrSDKSettings VyrGetSettings()
{
    std::lock_guard lock(settingsMutex());
    return settingsStore();
}

void VyrSetSettings(const VyrSDKSettings &settings)
{
    std::lock_guard lock(settingsMutex());
    settingsStore() = settings;
}
