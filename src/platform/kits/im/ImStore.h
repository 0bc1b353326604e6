#pragma once

#include "platform/kits/im/ImMessage.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// What became of a message offered to the store.
enum class ImSaved {
    Stored,    // written, in this turn's transaction
    Duplicate, // a message with its key is held already
    Failed,    // not written: offer it again later
};

// The kit's SQLite store of one account: conversations and their messages.
// Safe to call from any thread (the chat screens page on a queue of their own).
// A message that is alive somewhere is handed out as that same object.
// Writes made during one turn of the application's event loop are committed
// together at its end (at once without an application); reads see them at once.
// A message is known by its conversation, its sender and the id its sender
// gave it (a room's own id for it, where the room gives one, is a key too);
// `messageId` is the store's own name for it, unique in the store. A commit
// that fails is rolled back, logged and made again with the next one, its
// writes in their order: what one turn wrote is committed whole or not yet.
class ImStore final
{
public:
    ImStore() = default;
    ~ImStore();
    ImStore(const ImStore &) = delete;
    ImStore &operator=(const ImStore &) = delete;

    [[nodiscard]] bool open(const QString &path);
    void close();

    // Runs `then` (called and run on the application's thread) once every write made so
    // far is in the file: at once when none waits, else right after the
    // commit that takes the last of them. Dropped when the store closes with
    // writes the file never took: what waits on it must not count as kept.
    void whenCommitted(std::function<void()> then);
    // Whether the last commit failed (a full disk): writes wait in memory.
    [[nodiscard]] bool commitsFail();
    // Told on the application's thread when commits begin to fail or succeed again.
    void setCommitsFailChanged(std::function<void(bool)> changed);

    // Keeps the object as the live one for its id.
    void adopt(const ImMessagePtr &message);
    void save(const ImMessage &message, int conversationType);
    // Keeps a message not held yet, as the live object for its id, known by
    // its conversation, its sender and `sentId` (its `messageId` when empty),
    // and by the room's `roomId` for it where there is one. A message whose
    // `messageId` names another message already gets one of its own.
    ImSaved saveNew(const ImMessagePtr &message, int conversationType, const QString &sentId = {},
                    const QString &roomId = {});
    // The message held under that key, if any.
    [[nodiscard]] ImMessagePtr messageWithKey(const QString &chatter, const QString &sender, const QString &sentId);
    // The server's time for the message held under that key (or the room's
    // id for it): it moves to the place that time gives it, after the
    // messages of that time stored before, as the server tells them in order.
    void restamp(const QString &chatter, const QString &sender, const QString &sentId, const QString &roomId,
                 qint64 serverMs);
    // Writes the delivery state alone, for a message held already.
    void saveDeliveryState(const ImMessage &message);
    [[nodiscard]] bool contains(const QString &messageId);
    [[nodiscard]] ImMessagePtr message(const QString &messageId);

    void ensureConversation(const QString &chatter, int type);
    [[nodiscard]] QList<QPair<QString, int>> conversations();
    [[nodiscard]] int conversationType(const QString &chatter);
    [[nodiscard]] bool hasConversation(const QString &chatter);
    [[nodiscard]] QList<ImMessagePtr> messagesBefore(const QString &chatter, int count, qint64 beforeMs);
    // The same page as new objects read from the rows, shared with nobody: safe
    // to read on the thread that asked while the live objects change elsewhere.
    // With `beforeId`, the page before that message (at `beforeMs`), the ones
    // stamped the same millisecond as it included.
    [[nodiscard]] QList<ImMessagePtr> messageCopiesBefore(const QString &chatter, int count, qint64 beforeMs,
                                                          const QString &beforeId = {});
    [[nodiscard]] ImMessagePtr latest(const QString &chatter);
    // The server's archive id of the newest message taken from a room: where
    // catching up starts, whatever the phone's clock says. Empty for a room
    // the phone has been in while its archive held nothing for it (catching up
    // starts at the archive's beginning); none for a room never entered.
    [[nodiscard]] std::optional<QString> archiveMark(const QString &room);
    void setArchiveMark(const QString &room, const QString &archiveId);
    [[nodiscard]] int unreadCount(const QString &chatter);
    [[nodiscard]] int totalUnreadCount();
    // Return whether anything changed.
    bool markRead(const QString &chatter, const QString &messageId, bool read);
    bool markAllRead(const QString &chatter, bool read);
    bool removeMessages(const QString &chatter);
    void removeConversation(const QString &chatter, bool deleteMessages);

    // Entries in the table of live objects, those of messages nobody holds
    // any more included (for tests).
    [[nodiscard]] int liveTableSize();

private:
    // The unread counts are read from the rows once and then follow the
    // writes: counted again for the tab's badge on every turn of a burst,
    // they walked every unread message each time.
    void loadUnreadCounts();
    void refreshUnreadCount(const QString &chatter);
    void addUnread(const QString &chatter, int delta);
    void setUnread(const QString &chatter, int count);

    // Keeps `message` as the live object for its id, dropping the entries of
    // messages nobody holds any more whenever the table has doubled.
    void remember(const ImMessagePtr &message);

    [[nodiscard]] QList<ImMessagePtr> queryMessages(const char *sql, const QList<QVariant> &values, bool detached = false);
    // Opens the transaction the writes of this turn share, with the writes of
    // a commit that failed made again first; false when it cannot be opened.
    bool willWrite();
    // Runs one statement that writes, in this turn's transaction: its SQLite
    // result. A write that could not be made for a reason other than a
    // constraint waits for the next commit (`retry`).
    int write(const char *sql, const QList<QVariant> &values, bool retry = true);
    // Makes the writes a failed commit held again, in the open transaction.
    bool writeAgain();
    void commit();
    // Runs what waited for the writes made so far once they are all in the file.
    void runCommitted();
    // Runs what waited for the commit just made, and tells whether commits fail now.
    void afterCommit();
    void scheduleRetry();
    bool migrate();

    // One write made in the open transaction, made again when its commit fails.
    struct Write
    {
        QByteArray sql;
        QList<QVariant> values;
    };

    // Once the log of writes has grown this long, it is folded into the
    // database on a worker thread: done on commit, on the main thread, it
    // stopped the screen for tens of milliseconds now and then. With an
    // application it waits for the writes to pause, or for the log to grow
    // far longer: its writes to the disk, made while a burst of messages is
    // being committed, held those commits up by milliseconds at a time.
    static int onLogGrown(void *store, sqlite3 *db, const char *name, int pages);
    static int onBusy(void *store, int attempt);
    void foldWhenQuiet();
    void startFold(bool writesPause);
    static void beginLogAgain(sqlite3 *db);

    // The folding under way, shared with its thread. A commit made while it
    // runs asks for one more pass: a fold only reaches the writes committed
    // before it started, and the log begins again from its start only once
    // all of it is folded, so a commit left unfolded after a burst kept the
    // log growing by every later write for as long as the store was open.
    struct Folding
    {
        std::atomic_bool running = false;
        std::atomic_bool again = false;
        std::atomic_bool writesPause = false; // the last pass was asked for in a pause of the writes
        std::atomic_int tasks = 0;             // folds whose thread has not yet let go of the file
    };

    std::recursive_mutex m_mutex;
    sqlite3 *m_db = nullptr;
    QString m_path;
    std::shared_ptr<Folding> m_folding = std::make_shared<Folding>();
    bool m_foldWaits = false; // for the writes to pause
    std::chrono::steady_clock::time_point m_logGrown; // the last commit that found the log long
    QHash<QString, std::weak_ptr<ImMessage>> m_live;
    qsizetype m_sweepAt = 0; // the table's size that triggers the next sweep
    QHash<QByteArray, sqlite3_stmt *> m_statements; // prepared once, by their text
    QSet<QString> m_knownChatters;                  // conversations known to have their row
    bool m_unreadLoaded = false;
    QHash<QString, int> m_unread; // by conversation, those with none left out
    int m_unreadTotal = 0;
    QSet<QString> m_unreadStale; // written in a way whose effect on the count is not known
    bool m_writing = false;
    QList<Write> m_written; // in the open transaction
    QList<Write> m_unwritten; // rolled back or never made: made again first
    std::deque<std::function<void()>> m_afterCommit; // waiting for the writes made so far
    bool m_commitsFail = false;
    bool m_toldCommitsFail = false;
    std::function<void(bool)> m_commitsFailChanged;
    bool m_runningCommitted = false; // on the application's thread
    bool m_retryScheduled = false;
    int m_retryDelayMs = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // a queued commit finds the store gone without it
};

} // namespace platform
