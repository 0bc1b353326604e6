/*
 * Hands out sqlite files by name from a process-wide registry and runs tasks on the serial queue
 * that owns each file's connection. A lookup finds or opens a database under the registry mutex.
 * run() then sends the task to that database's queue, waits for it, and reopens the connection
 * first if it was closed. runInTransaction() builds on run() and reports a missing commit as an
 * error. Closing drops the connection but not the object, so a caller still holding the pointer
 * can go on using it.
 */
#include "store/HSDatabase.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SerialQueue.h"
#include "store/HSConnection.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace {

// The mutex guards both members. The shared pointers keep a registered database alive even when no
// caller holds it.
struct Registry
{
    std::mutex mutex;
    QHash<QString, std::shared_ptr<HSDatabase>> databases;
    std::shared_ptr<HSDatabase> defaultDatabase;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

QString defaultName()
{
    return QString::fromLatin1(HSDatabase::kDefaultDatabaseName);
}

// The storage folder, made when missing; empty when it cannot be had.
QString storageFolder()
{
    const QString folder = QStringLiteral("%1/%2").arg(platform::Sandbox::documents(),
                                                       QLatin1String(HSDatabase::kFolderName));
    const QFileInfo info(folder);
    // A plain file that already has the folder's name yields the empty string, since no folder can
    // be made there.
    if (info.exists())
        return info.isDir() ? folder : QString();
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

QString HSDatabase::userDatabaseName(qint64 userId)
{
    // User id 42 gives "user-42-data.db".
    return QStringLiteral("user-%1-data.db").arg(userId);
}

std::shared_ptr<HSDatabase> HSDatabase::dataBaseWithName(const QString &name)
{
    auto &r = registry();
    // Held while a missing file is opened as well, so two threads asking for the same new name get
    // one object and not two connections.
    const std::lock_guard lock(r.mutex);
    if (name.isEmpty() && r.defaultDatabase)
        return r.defaultDatabase;
    const QString wanted = name.isEmpty() ? defaultName() : name;
    auto database = r.databases.value(wanted);
    if (!database) {
        // A failed open is not registered, so the next lookup of the name tries again.
        database = initWithDatabaseName(wanted);
        if (database)
            r.databases.insert(wanted, database);
    }
    // Asking for the default name explicitly also sets the default when there is none;
    // "user-42-data.db" does not.
    if (database && !r.defaultDatabase && wanted == defaultName())
        r.defaultDatabase = database;
    return database;
}

bool HSDatabase::useDatabase(const QString &name)
{
    // Must come before the lock below: the lookup takes the same mutex, which is not recursive.
    // When it returns null, the previous default is cleared.
    auto database = dataBaseWithName(name);
    auto &r = registry();
    const std::lock_guard lock(r.mutex);
    r.defaultDatabase = std::move(database);
    return r.defaultDatabase != nullptr;
}

void HSDatabase::removeDatabaseWithName(const QString &name)
{
    auto &r = registry();
    const std::lock_guard lock(r.mutex);
    r.databases.remove(name);
    if (r.defaultDatabase && r.defaultDatabase->m_name == name)
        r.defaultDatabase.reset();
}

bool HSDatabase::stopService()
{
    // These copies keep the databases alive after the registry has been emptied, until they are
    // closed below.
    QList<std::shared_ptr<HSDatabase>> open;
    {
        auto &r = registry();
        const std::lock_guard lock(r.mutex);
        open = r.databases.values();
        r.databases.clear();
        r.defaultDatabase.reset();
    }
    // Closed outside the registry lock: a task still running on one of them
    // may be waiting to look up a database itself.
    for (const auto &database : std::as_const(open))
        database->closeConnection();
    return true;
}

void HSDatabase::clear()
{
    stopService();
}

std::shared_ptr<HSDatabase> HSDatabase::initWithDatabaseName(const QString &name)
{
    // Names are made by the app ("user-%ld-data.db"); one that could leave
    // the storage folder is refused rather than reduced to another file.
    if (name.isEmpty() || platform::Sandbox::safeFileName(name) != name) {
        qWarning().noquote() << "HSDatabase: refused database name" << name;
        return nullptr;
    }
    const QString folder = storageFolder();
    if (folder.isEmpty()) {
        qWarning().noquote() << "HSDatabase: no storage folder" << kFolderName << "in"
                             << platform::Sandbox::documents();
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<HSDatabase> database(
        new HSDatabase(name, QStringLiteral("%1/%2").arg(folder, name)));
    bool opened = false;
    // Opened on the queue, so the connection belongs to it from the start. After a failure the
    // local pointer is the last owner and the object goes away on return.
    const auto error = database->m_queue->sync([&] {
        database->m_connection = std::make_unique<HSConnection>(database->m_filePath);
        opened = database->m_connection->isOpen();
        if (!opened)
            database->m_connection.reset();
    });
    return !error && opened ? database : nullptr;
}

// The queue's label reads m_name, not the parameter, which has been moved from by then; this works
// because m_name is declared before m_queue.
HSDatabase::HSDatabase(QString name, QString filePath)
    : m_name(std::move(name))
    , m_filePath(std::move(filePath))
    , m_queue(std::make_unique<platform::SerialQueue>(QStringLiteral("HSDatabase ") + m_name))
{
}

HSDatabase::~HSDatabase()
{
    m_queue.reset(); // runs what is still queued, with the connection in place
    m_connection.reset();
}

void HSDatabase::closeDatabase()
{
    {
        auto &r = registry();
        const std::lock_guard lock(r.mutex);
        // After a removal by name, a later lookup may have registered another object under it;
        // that one must stay.
        const auto registered = r.databases.constFind(m_name);
        if (registered != r.databases.cend() && registered->get() == this)
            r.databases.erase(registered);
        if (r.defaultDatabase.get() == this)
            r.defaultDatabase.reset();
    }
    closeConnection();
}

// Going through the queue lets tasks ahead of this one finish with their connection. The null
// pointer left behind is what tells run() to reopen the file.
void HSDatabase::closeConnection()
{
    if (m_queue->isCurrent()) {
        // Asked from inside one of our own tasks: close once that task is done.
        m_queue->async([this] { m_connection.reset(); });
        return;
    }
    (void)m_queue->sync([this] { m_connection.reset(); });
}

bool HSDatabase::isCurrent() const
{
    return m_queue->isCurrent();
}

std::optional<platform::Error> HSDatabase::run(const std::function<void(HSConnection &)> &task)
{
    if (m_queue->isCurrent()) {
        const QString message =
            QStringLiteral("HSDatabase: a task on %1 tried to start another task on the same "
                           "database; refused, since it would wait for itself")
                .arg(m_name);
        qWarning().noquote() << message;
        return platform::Error{message, kErrorNestedTask, {}};
    }
    // Written inside the queued block and read after sync() has returned, so it needs no lock of
    // its own.
    std::optional<platform::Error> result;
    const auto refused = m_queue->sync([&] {
        if (!m_connection) {
            m_connection = std::make_unique<HSConnection>(m_filePath);
            if (!m_connection->isOpen()) {
                m_connection.reset();
                result = platform::Error{
                    QStringLiteral("HSDatabase: cannot open %1 again").arg(m_filePath),
                    kErrorNotOpen,
                    {}};
                return;
            }
        }
        task(*m_connection);
    });
    // The queue's own code is replaced, so callers compare against this class's constants.
    if (refused)
        return platform::Error{refused->domain, kErrorNestedTask, refused->userInfo};
    return result;
}

std::optional<platform::Error>
HSDatabase::runInTransaction(const std::function<void(HSConnection &, bool &rollback)> &task)
{
    bool committed = false;
    auto error = run([&](HSConnection &connection) {
        committed = connection.transaction([&](bool &rollback) { task(connection, rollback); });
    });
    if (error)
        return error;
    // A raised flag, a failed begin and a failed commit all end here with the same code.
    if (!committed) {
        return platform::Error{
            QStringLiteral("HSDatabase: transaction on %1 rolled back").arg(m_name),
            kErrorRolledBack,
            {}};
    }
    return std::nullopt;
}
