#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace platform {

// Generic password items (service, account) -> secret. They live in the
// desktop's secret service (through QtKeychain) when one answers on the
// session bus. On any service error (none on the bus, a locked or missing
// collection, a service gone or silent) they stay in one file of the sandbox
// readable by the user alone (0600 in a 0700 folder), written atomically,
// and the log says so once; the service is tried again later, and what the
// file holds moves into it once it answers. Secrets are never logged.
//
// No call waits on the service: its items are read once, on a worker, when
// the keychain is first used; a store is held in memory at once and carried
// to its store on the worker, in the order the calls were made. While the
// service has not answered for 3 s (an unlock prompt nobody answers yet),
// what waits for it is in the file as well, and leaves the file once the
// service takes it. Where no session bus exists at all the file is written
// before the call returns.
class Keychain final
{
public:
    // InFile: no service runs; InFileForNow: the service failed, and the
    // secret moves into it once it answers; Nowhere: not even the file took it.
    enum class Kept { InService, InFile, InFileForNow, Nowhere };
    // Runs on the main thread once a stored secret has reached its store.
    using KeptHandler = std::function<void(Kept)>;

    [[nodiscard]] static std::optional<QString> password(const QString &service, const QString &account);
    // False only when the secret could not be kept at all; the secret then
    // lasts as long as the process.
    static bool setPassword(const QString &service, const QString &account, const QString &secret,
                            KeptHandler kept = {});
    static bool deletePassword(const QString &service, const QString &account);
    static bool deleteAll(const QString &service); // every account of a service
    [[nodiscard]] static QString filePath();
    // Whether the service kept the last item it was asked about.
    [[nodiscard]] static bool usesSecretService();
    // Whether an item password() does not find is truly absent: false while
    // the first read of the service runs, and while the service has not
    // answered for every item it holds.
    [[nodiscard]] static bool knowsEveryItem();
    // Runs `done` on the main thread once everything asked so far, the first
    // read of the service included, has been carried out. Dropped when
    // `context` goes first.
    static void whenSettled(const QObject *context, std::function<void()> done);
    // Until releaseService(), nothing reaches the secret service: not its
    // first read, nor the stores and deletions asked meanwhile (readable at
    // once all the same), nor whenSettled(), which all follow in the order
    // asked. Opening the bus and the service's session costs the processor
    // several milliseconds, which start-up keeps off its first frame. Where
    // no session bus exists the file is written at once, held or not.
    static void holdService();
    static void releaseService();
};

} // namespace platform
