#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HSConnection;
namespace platform {
class SerialQueue;
}

// One sqlite file of the object store under Documents/"HSDataRoot": one
// connection owned by one serial queue, on which every statement on the file
// runs while its caller waits. A process-wide registry hands the files out by
// name and keeps the default that record classes without a file of their own
// use. Callers may be on any thread.
class HSDatabase final : public std::enable_shared_from_this<HSDatabase>
{
public:
    static constexpr auto kFolderName = "HSDataRoot";
    static constexpr auto kDefaultDatabaseName = "hs_datalayer_default.db";

    // "user-%ld-data.db" for a signed-in user's id.
    [[nodiscard]] static QString userDatabaseName(qint64 userId);

    // The registered database of that name, opened and registered when
    // missing; with no name the current default, or "hs_datalayer_default.db"
    // which then becomes the default. Null when the folder or file cannot be
    // made or opened.
    [[nodiscard]] static std::shared_ptr<HSDatabase> dataBaseWithName(const QString &name = {});
    // Makes that database the default; true when a default is set afterwards.
    static bool useDatabase(const QString &name);
    // Drops the name from the registry (without closing it) and clears the
    // default when it has that name.
    static void removeDatabaseWithName(const QString &name);
    // Closes every registered database, empties the registry, clears the
    // default. Work already queued finishes against the old files first.
    static bool stopService();
    static void clear();

    // Opens the file (the folder is made when missing). Null when it cannot be.
    [[nodiscard]] static std::shared_ptr<HSDatabase> initWithDatabaseName(const QString &name);
    ~HSDatabase();

    HSDatabase(const HSDatabase &) = delete;
    HSDatabase &operator=(const HSDatabase &) = delete;

    // Drops this database from the registry and closes its connection; the
    // next task opens the file again.
    void closeDatabase();

    [[nodiscard]] QString hs_databaseName() const { return m_name; }
    [[nodiscard]] QString hs_databaseFilePath() const { return m_filePath; }

    static constexpr int kErrorNestedTask = 1; // a task of this database started another
    static constexpr int kErrorNotOpen = 2;    // the file could not be opened again
    static constexpr int kErrorRolledBack = 3; // the transaction did not commit

    // Runs `task` on this database's queue and waits for it. Refused with
    // kErrorNestedTask, without running, when called from inside a task of
    // this same database: that wait could never end.
    [[nodiscard]] std::optional<platform::Error> run(const std::function<void(HSConnection &)> &task);
    // The same inside "begin exclusive transaction" and "commit transaction",
    // or "rollback transaction" when the task raises its flag
    // (kErrorRolledBack then, and when beginning or committing fails).
    [[nodiscard]] std::optional<platform::Error>
    runInTransaction(const std::function<void(HSConnection &, bool &rollback)> &task);

    [[nodiscard]] bool isCurrent() const; // true inside a task of this database

private:
    HSDatabase(QString name, QString filePath);
    void closeConnection();

    const QString m_name;
    const QString m_filePath;
    std::unique_ptr<HSConnection> m_connection; // touched only on m_queue
    // Declared last so it is destroyed first: its queued blocks still find the
    // connection.
    std::unique_ptr<platform::SerialQueue> m_queue;
};
