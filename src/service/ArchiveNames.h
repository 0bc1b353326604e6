#pragma once

#include "platform/foundation/Archiver.h"

#include <QString>

#include <optional>

// Archives named after the signed-in user ("student12", "address12"). The id
// comes from the login reply, so only a plain decimal id may reach a file
// name; anything else gives an empty path and no file is touched.
[[nodiscard]] QString userArchivePath(const QString &prefix);

template<typename T>
bool saveUserArchive(const T &record, const QString &prefix)
{
    const auto path = userArchivePath(prefix);
    return !path.isEmpty() && platform::Archiver::archive(record, path);
}

template<typename T>
[[nodiscard]] std::optional<T> restoreUserArchive(const QString &prefix)
{
    const auto path = userArchivePath(prefix);
    if (path.isEmpty())
        return std::nullopt;
    return platform::Archiver::unarchive<T>(path);
}

inline void removeUserArchive(const QString &prefix)
{
    const auto path = userArchivePath(prefix);
    if (!path.isEmpty())
        platform::Archiver::remove(path);
}
