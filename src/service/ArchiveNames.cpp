/*
 * Builds a per-user file path from a prefix and the stored id.
 */
#include "service/ArchiveNames.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/Preference.h"

QString userArchivePath(const QString &prefix)
{
    const auto userId = platform::UserDefaults::standard().string(Preference::kUserIdKey);
    for (const auto character : userId) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return {};
    }
    // Twenty digits still pass; twenty-one give an empty path, so nothing is read or written.
    if (userId.size() > 20)
        return {};
    return platform::Sandbox::libraryCaches() + QLatin1Char('/') + prefix + userId;
}
