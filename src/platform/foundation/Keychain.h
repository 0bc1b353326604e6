#pragma once

#include <QString>

#include <optional>

namespace platform {

// Generic password items (service, account) -> secret. They live in the
// desktop's secret service (through QtKeychain) when one answers on the
// session bus; where none runs they stay in one file of the sandbox readable
// by the user alone (0600 in a 0700 folder), written atomically, and the log
// says so once. A secret found in that file while a service answers moves
// into the service and leaves the file. Secrets are never logged.
//
// Every call returns once the store has answered; a service that does not
// answer within a bounded time counts as a failure. The caller's thread runs
// none of its own events meanwhile, so calls keep the order they were made in.
class Keychain final
{
public:
    [[nodiscard]] static std::optional<QString> password(const QString &service, const QString &account);
    static bool setPassword(const QString &service, const QString &account, const QString &secret);
    static bool deletePassword(const QString &service, const QString &account);
    static bool deleteAll(const QString &service); // every account of a service
    [[nodiscard]] static QString filePath();
    // Whether the secrets of this process are kept by a secret service
    // (decided at the first call, and again after a service goes away).
    [[nodiscard]] static bool usesSecretService();
};

} // namespace platform
