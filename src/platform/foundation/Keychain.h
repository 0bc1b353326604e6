#pragma once

#include <QString>

#include <optional>

namespace platform {

// Generic password items (service, account) -> secret, kept in one file of the
// sandbox readable by the user alone (0600 in a 0700 folder), written
// atomically. Secrets are never logged.
class Keychain final
{
public:
    [[nodiscard]] static std::optional<QString> password(const QString &service, const QString &account);
    static bool setPassword(const QString &service, const QString &account, const QString &secret);
    static bool deletePassword(const QString &service, const QString &account);
    static bool deleteAll(const QString &service); // every account of a service
    [[nodiscard]] static QString filePath();
};

} // namespace platform
