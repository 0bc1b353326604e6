#include "platform/foundation/Keychain.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSaveFile>
#include <QSemaphore>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

namespace {

// Nothing here may log a secret: messages name the file, the store and the
// error only.

// Long enough for the desktop to ask the user to unlock the keyring.
constexpr int kServiceAnswerMs = 20000;
// A service that has not answered this long may be waiting on an unlock
// prompt nobody answers: what was asked goes to the file meanwhile, so that
// a process ended while it waits loses nothing.
constexpr int kKeepInFileAfterMs = 3000;
// A service that kept silent (an unlock prompt nobody answers) is left alone
// this long; one that refused is asked again at the next call.
constexpr int kSilentRetryMs = 60000;
// What the file holds is offered to the service again after this long.
constexpr int kRetryMs = 30000;

// The bus names of the secret stores QtKeychain speaks to.
const char *const kServiceBusNames[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"};

QMutex &keychainMutex()
{
    static QMutex mutex;
    return mutex;
}

QString folderPath()
{
    return QDir(Sandbox::library()).filePath(QStringLiteral("Keychain"));
}

// The accounts this app put into the secret service, per service (names, no
// secrets): the service cannot list them, and deleteAll needs them.
QString accountIndexPath()
{
    return QDir(folderPath()).filePath(QStringLiteral("service-accounts.json"));
}

bool ensurePrivateFolder()
{
    const auto folder = folderPath();
    if (!QDir().mkpath(folder)) {
        qWarning() << "Keychain: cannot create" << folder;
        return false;
    }
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner);
}

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Keychain: cannot read" << file.fileName() << file.errorString();
        return {};
    }
    const auto document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qWarning() << "Keychain: unreadable file" << file.fileName() << "- treated as empty";
        return {};
    }
    return document.object();
}

// An empty object removes the file: nothing is left behind once it holds no item.
bool writeObject(const QString &path, const QJsonObject &object)
{
    if (object.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    if (!ensurePrivateFolder())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Keychain: cannot write" << file.fileName() << file.errorString();
        return false;
    }
    // Before any byte is written, so the secret is never readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qWarning() << "Keychain: cannot write" << file.fileName() << file.errorString();
        return false;
    }
    // The rename keeps the temporary file's mode; make sure of it anyway.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The file store: { service: { account: secret } }. A null secret is a
// deletion the service has not carried out yet.
namespace file {

enum class Entry { Absent, Deleted, Present };

struct Found
{
    Entry entry = Entry::Absent;
    QString secret;
};

QJsonValue value(const QString &service, const QString &account)
{
    return readObject(Keychain::filePath()).value(service).toObject().value(account);
}

Found find(const QString &service, const QString &account)
{
    const auto secret = value(service, account);
    if (secret.isNull())
        return {Entry::Deleted, {}};
    if (!secret.isString())
        return {};
    const auto text = secret.toString();
    return {Entry::Present, text.isNull() ? QStringLiteral("") : text};
}

bool put(const QString &service, const QString &account, const QJsonValue &secret)
{
    auto items = readObject(Keychain::filePath());
    auto accounts = items.value(service).toObject();
    accounts.insert(account, secret);
    items.insert(service, accounts);
    return writeObject(Keychain::filePath(), items);
}

bool remove(const QString &service, const QString &account)
{
    auto items = readObject(Keychain::filePath());
    auto accounts = items.value(service).toObject();
    if (!accounts.contains(account))
        return true;
    accounts.remove(account);
    if (accounts.isEmpty())
        items.remove(service);
    else
        items.insert(service, accounts);
    return writeObject(Keychain::filePath(), items);
}

} // namespace file

QJsonObject serviceAccounts()
{
    return readObject(accountIndexPath());
}

bool inServiceIndex(const QString &service, const QString &account)
{
    return serviceAccounts().value(service).toArray().contains(account);
}

void noteServiceAccount(const QString &service, const QString &account, bool present)
{
    auto index = serviceAccounts();
    auto accounts = index.value(service).toArray();
    for (qsizetype i = accounts.size() - 1; i >= 0; --i) {
        if (accounts.at(i).toString() == account)
            accounts.removeAt(i);
    }
    if (present)
        accounts.append(account);
    if (accounts.isEmpty())
        index.remove(service);
    else
        index.insert(service, accounts);
    writeObject(accountIndexPath(), index);
}

std::atomic<bool> &exiting()
{
    static std::atomic<bool> flag{false};
    return flag;
}

void keepPendingInFile();

struct Answer
{
    bool answered = false; // false: no answer within kServiceAnswerMs
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// QtKeychain's jobs run on a thread of their own with its own event loop;
// the keychain's worker waits there for each answer.
class ServiceThread final
{
public:
    static ServiceThread &shared()
    {
        static auto *instance = new ServiceThread; // ends with the application, see the post routine
        return *instance;
    }

    Answer run(const std::function<QKeychain::Job *()> &make)
    {
        struct Shared
        {
            QSemaphore done;
            Answer answer;
        };
        auto shared = std::make_shared<Shared>();
        if (!m_thread.isRunning() || exiting())
            return {};
        QMetaObject::invokeMethod(
            m_context,
            [make, shared] {
                auto *job = make();
                job->setAutoDelete(true);
                QObject::connect(job, &QKeychain::Job::finished, job, [shared](QKeychain::Job *finished) {
                    shared->answer.answered = true;
                    shared->answer.error = finished->error();
                    shared->answer.errorString = finished->errorString();
                    if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                        shared->answer.text = read->textData();
                    shared->done.release();
                });
                job->start();
            },
            Qt::QueuedConnection);
        // In slices, so that a quitting application does not wait out a
        // silent service.
        const QDeadlineTimer deadline(kServiceAnswerMs);
        const QDeadlineTimer slow(kKeepInFileAfterMs);
        while (!shared->done.tryAcquire(1, 50)) {
            if (exiting() || deadline.hasExpired())
                return {};
            if (slow.hasExpired())
                keepPendingInFile();
        }
        return shared->answer;
    }

private:
    ServiceThread();

    QThread m_thread;
    QObject *m_context = new QObject;
};

SerialQueue &worker()
{
    static SerialQueue queue(QStringLiteral("Keychain"));
    return queue;
}

// Work for the worker while the service is held back, in the order asked;
// guarded by keychainMutex(). Kept apart from the state, which a new sandbox
// starts afresh: the hold belongs to the process.
struct Hold
{
    bool on = false;
    QList<std::function<void()>> jobs;
};

Hold &hold()
{
    static Hold instance;
    return instance;
}

// Lock held.
void toWorker(std::function<void()> job)
{
    auto &held = hold();
    if (held.on)
        held.jobs.append(std::move(job));
    else
        worker().async(std::move(job));
}

struct Op
{
    quint64 id = 0;
    QString service;
    QString account;
    std::optional<QString> secret; // none: delete
    Keychain::KeptHandler kept;
    bool inFile = false; // written to the file while the service was slow to answer
};

// What this process knows; guarded by keychainMutex().
struct State
{
    QString root; // the sandbox the rest belongs to
    bool started = false;
    bool direct = false; // no session bus: callers write the file themselves
    bool loaded = false;
    bool unread = true; // the service may hold an item not read yet
    bool inService = false;
    bool toldFile = false;
    bool toldService = false;
    bool toldSlow = false;
    bool retryQueued = false;
    qint64 silentUntil = 0;
    quint64 nextId = 1;
    QHash<QString, QHash<QString, QString>> held; // read from or given to the service
    QList<Op> pending; // in the order asked, until carried out
};

State &state()
{
    static State instance;
    return instance;
}

ServiceThread::ServiceThread()
{
    m_thread.setObjectName(QStringLiteral("KeychainService"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    qAddPostRoutine([] {
        exiting() = true;
        auto &self = shared();
        self.m_thread.quit();
        self.m_thread.wait();
        delete self.m_context;
        self.m_context = nullptr;
    });
}

bool sessionBusReachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const auto runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

bool secretServiceOnBus()
{
    // Without a bus address the bus library would try to start one.
    if (!QCoreApplication::instance() || !sessionBusReachable())
        return false;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const char *name : kServiceBusNames) {
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

// libsecret, which QtKeychain loads, keeps one connection and session to
// the service for the whole process: once the service has gone away, every
// later call fails with that session ("The session wrapping the secret does
// not exist"), even to a service that came back.
void forgetServiceSession()
{
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

void tell(std::function<void()> fn)
{
    if (!exiting() && QCoreApplication::instance())
        dispatchMain(std::move(fn));
}

void retryLater();

// The lock is held by the callers of the functions below up to carryOut().

void fallBack(const QString &why)
{
    auto &s = state();
    s.inService = false;
    if (!std::exchange(s.toldFile, true))
        qInfo().noquote() << "Keychain:" << why << "- secrets are kept in the private file" << Keychain::filePath()
                          << "until a secret service answers";
    retryLater();
}

void serviceFailed(const Answer &answer, const char *what)
{
    if (!answer.answered) {
        state().silentUntil = QDateTime::currentMSecsSinceEpoch() + kSilentRetryMs;
        fallBack(QStringLiteral("the secret service did not answer to %1 within %2 ms").arg(QLatin1String(what)).arg(kServiceAnswerMs));
    } else {
        forgetServiceSession();
        fallBack(QStringLiteral("the secret service refused to %1 (%2)").arg(QLatin1String(what), answer.errorString));
    }
}

void serviceAnswered()
{
    auto &s = state();
    s.inService = true;
    if (!std::exchange(s.toldService, true))
        qInfo() << "Keychain: secrets are kept by the desktop's secret service";
}

bool succeeded(const Answer &answer, bool isDelete)
{
    return answer.answered && (answer.error == QKeychain::NoError || (isDelete && answer.error == QKeychain::EntryNotFound));
}

// Whether a call made after `op` for the same item, still waiting, has put
// its own word in the file.
bool laterInFile(const Op &op)
{
    const auto &pending = state().pending;
    return std::any_of(pending.cbegin(), pending.cend(), [&op](const Op &later) {
        return later.inFile && later.service == op.service && later.account == op.account;
    });
}

// The service holds what `op` asked: the file's older copy goes.
void keptInService(const Op &op)
{
    auto &held = state().held[op.service];
    if (op.secret)
        held.insert(op.account, *op.secret);
    else
        held.remove(op.account);
    noteServiceAccount(op.service, op.account, op.secret.has_value());
    if (!laterInFile(op))
        file::remove(op.service, op.account);
    serviceAnswered();
}

Keychain::Kept keepInFile(const Op &op)
{
    auto &held = state().held[op.service];
    if (op.secret) {
        if (file::put(op.service, op.account, *op.secret))
            return Keychain::Kept::InFile;
        // Not kept anywhere: it lasts as long as the process.
        held.insert(op.account, *op.secret);
        return Keychain::Kept::Nowhere;
    }
    held.remove(op.account);
    // A deletion the service has not seen waits in the file, or the service
    // would hand the secret back once it answers.
    const bool done = inServiceIndex(op.service, op.account) ? file::put(op.service, op.account, QJsonValue::Null)
                                                             : file::remove(op.service, op.account);
    return done ? Keychain::Kept::InFile : Keychain::Kept::Nowhere;
}

// Worker side, lock not held: every call still waiting goes to the file,
// in the order made, and stays in line for the service.
void keepPendingInFile()
{
    const QMutexLocker lock(&keychainMutex());
    auto &s = state();
    bool wrote = false;
    for (auto &op : s.pending) {
        if (std::exchange(op.inFile, true))
            continue;
        keepInFile(op);
        wrote = true;
    }
    if (wrote && !std::exchange(s.toldSlow, true))
        qInfo() << "Keychain: the secret service is slow to answer; what was asked meanwhile is kept in"
                << Keychain::filePath() << "until it does";
}

enum class Reach { Yes, NoService, Silent };

Reach serviceReach()
{
    if (exiting())
        return Reach::NoService; // the bus goes with the application
    {
        const QMutexLocker lock(&keychainMutex());
        if (QDateTime::currentMSecsSinceEpoch() < state().silentUntil)
            return Reach::Silent;
    }
    if (secretServiceOnBus())
        return Reach::Yes;
    forgetServiceSession();
    const QMutexLocker lock(&keychainMutex());
    fallBack(QStringLiteral("no secret service answers on the session bus"));
    return Reach::NoService;
}

bool serviceReachable()
{
    return serviceReach() == Reach::Yes;
}

Answer runRead(const QString &service, const QString &account)
{
    return ServiceThread::shared().run([service, account] {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    });
}

Answer runOp(const Op &op)
{
    return ServiceThread::shared().run([op] {
        QKeychain::Job *job = nullptr;
        if (op.secret) {
            auto *write = new QKeychain::WritePasswordJob(op.service);
            write->setKey(op.account);
            write->setTextData(*op.secret);
            job = write;
        } else {
            auto *remove = new QKeychain::DeletePasswordJob(op.service);
            remove->setKey(op.account);
            job = remove;
        }
        return job;
    });
}

// QtKeychain reports an item of a locked collection as missing, and a
// deletion there as done: neither may be believed while it is locked.
// Worker side, lock not held.
bool defaultCollectionLocked()
{
    if (exiting() || !QCoreApplication::instance())
        return false;
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                               QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kServiceAnswerMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Marks an answer that cannot be believed because of a locked collection.
void distrustIfLocked(Answer &answer, bool isDelete)
{
    const bool doubtful = answer.answered
        && (answer.error == QKeychain::EntryNotFound || (isDelete && answer.error == QKeychain::NoError));
    if (doubtful && defaultCollectionLocked()) {
        answer.error = QKeychain::AccessDenied;
        answer.errorString = QStringLiteral("its collection is locked");
    }
}

// Into the service, then out of the file: never in neither. False when the
// service failed.
bool moveFileIntoService()
{
    QJsonObject items;
    {
        const QMutexLocker lock(&keychainMutex());
        items = readObject(Keychain::filePath());
    }
    int moved = 0;
    for (auto service = items.begin(); service != items.end(); ++service) {
        const auto accounts = service.value().toObject();
        for (auto account = accounts.begin(); account != accounts.end(); ++account) {
            const auto secret = account.value();
            if (!secret.isString() && !secret.isNull())
                continue;
            Op op{0, service.key(), account.key(), std::nullopt, {}};
            if (secret.isString())
                op.secret = secret.toString();
            auto answer = runOp(op);
            if (!op.secret)
                distrustIfLocked(answer, true);
            const QMutexLocker lock(&keychainMutex());
            if (!succeeded(answer, !op.secret)) {
                serviceFailed(answer, op.secret ? "store a secret" : "delete a secret");
                return false;
            }
            // A newer store that fell back meanwhile stays for the next move.
            if (file::value(op.service, op.account) == secret)
                keptInService(op);
            ++moved;
        }
    }
    if (moved > 0)
        qInfo() << "Keychain: moved" << moved << "secrets from the private file into the secret service";
    return true;
}

// Every item the service holds for this app, once; the file's copy of an
// item is newer and wins.
void readService()
{
    QList<std::pair<QString, QString>> wanted;
    {
        const QMutexLocker lock(&keychainMutex());
        const auto index = serviceAccounts();
        for (auto service = index.begin(); service != index.end(); ++service) {
            for (const auto &account : service.value().toArray())
                wanted.append({service.key(), account.toString()});
        }
    }
    bool unread = false;
    for (const auto &[service, account] : wanted) {
        auto answer = runRead(service, account);
        distrustIfLocked(answer, false);
        const QMutexLocker lock(&keychainMutex());
        if (answer.answered && answer.error == QKeychain::NoError) {
            auto &held = state().held[service];
            if (!held.contains(account))
                held.insert(account, answer.text.isNull() ? QStringLiteral("") : answer.text);
            serviceAnswered();
        } else if (!(answer.answered && answer.error == QKeychain::EntryNotFound)) {
            serviceFailed(answer, "read a secret");
            unread = true;
            break;
        }
    }
    const QMutexLocker lock(&keychainMutex());
    state().unread = unread;
}

// Carries out what was asked, in order; then offers the file to the service.
void carryOut()
{
    bool reached = false;
    for (;;) {
        Op op;
        {
            const QMutexLocker lock(&keychainMutex());
            if (state().pending.isEmpty())
                break;
            op = state().pending.first();
        }
        const auto reachable = serviceReach();
        const bool reach = reachable == Reach::Yes;
        auto answer = reach ? runOp(op) : Answer{};
        if (reach && !op.secret)
            distrustIfLocked(answer, true);
        Keychain::Kept kept = Keychain::Kept::InService;
        {
            const QMutexLocker lock(&keychainMutex());
            auto &pending = state().pending;
            if (pending.isEmpty() || pending.first().id != op.id)
                continue; // the application's end kept it already
            pending.removeFirst();
            if (reach && succeeded(answer, !op.secret)) {
                reached = true;
                keptInService(op);
            } else {
                if (reach)
                    serviceFailed(answer, op.secret ? "store a secret" : "delete a secret");
                // A later call's word in the file is newer than this one.
                kept = laterInFile(op) ? Keychain::Kept::InFile : keepInFile(op);
                // A service that failed, or went away holding our items, is
                // one the user counts on.
                if (kept == Keychain::Kept::InFile
                    && (reachable != Reach::NoService || !serviceAccounts().isEmpty()))
                    kept = Keychain::Kept::InFileForNow;
            }
        }
        if (op.kept)
            tell([kept, handler = op.kept] { handler(kept); });
    }
    bool fileHolds = false;
    bool unread = false;
    {
        const QMutexLocker lock(&keychainMutex());
        fileHolds = !readObject(Keychain::filePath()).isEmpty();
        unread = state().unread;
    }
    if (!fileHolds && !unread)
        return;
    if (!reached && !serviceReachable())
        return;
    if (moveFileIntoService() && unread)
        readService();
}

void load()
{
    if (serviceReachable()) {
        moveFileIntoService();
        readService();
    } else {
        const QMutexLocker lock(&keychainMutex());
        state().unread = !serviceAccounts().isEmpty();
    }
    {
        const QMutexLocker lock(&keychainMutex());
        state().loaded = true;
    }
    carryOut();
}

void retryLater()
{
    auto &s = state();
    if (s.direct || exiting() || std::exchange(s.retryQueued, true))
        return;
    tell([] {
        after(kRetryMs, [] {
            const QMutexLocker lock(&keychainMutex());
            state().retryQueued = false;
            toWorker(carryOut);
        });
    });
}

// What the application leaves undone at its end goes to the file.
void keepPendingAtExit()
{
    const QMutexLocker lock(&keychainMutex());
    auto &pending = state().pending;
    while (!pending.isEmpty())
        keepInFile(pending.takeFirst());
}

// Lock held.
void ensureStarted()
{
    auto &s = state();
    const auto root = Sandbox::root();
    if (s.started && s.root == root)
        return;
    s = State{};
    s.root = root;
    s.started = true;
    if (!QCoreApplication::instance() || !sessionBusReachable()) {
        s.direct = true;
        s.loaded = true;
        s.unread = !serviceAccounts().isEmpty();
        fallBack(QStringLiteral("no secret service answers on the session bus"));
        return;
    }
    static const bool routine = (qAddPostRoutine(keepPendingAtExit), true);
    Q_UNUSED(routine);
    toWorker(load);
}

// Lock held. The answer of a direct store, or true once queued.
bool ask(Op op)
{
    auto &s = state();
    if (s.direct) {
        const auto kept = keepInFile(op);
        if (op.kept)
            tell([kept, handler = op.kept] { handler(kept); });
        return kept != Keychain::Kept::Nowhere;
    }
    op.id = s.nextId++;
    s.pending.append(std::move(op));
    toWorker(carryOut);
    return true;
}

} // namespace

QString Keychain::filePath()
{
    return QDir(folderPath()).filePath(QStringLiteral("keychain.json"));
}

bool Keychain::usesSecretService()
{
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    return state().inService;
}

bool Keychain::knowsEveryItem()
{
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    return state().loaded && !state().unread;
}

std::optional<QString> Keychain::password(const QString &service, const QString &account)
{
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    const auto &pending = state().pending;
    for (auto op = pending.crbegin(); op != pending.crend(); ++op) {
        if (op->service == service && op->account == account)
            return op->secret;
    }
    const auto inFile = file::find(service, account);
    if (inFile.entry == file::Entry::Present)
        return inFile.secret;
    if (inFile.entry == file::Entry::Deleted)
        return std::nullopt;
    const auto held = state().held.value(service);
    if (const auto found = held.constFind(account); found != held.cend())
        return *found;
    return std::nullopt;
}

bool Keychain::setPassword(const QString &service, const QString &account, const QString &secret, KeptHandler kept)
{
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    return ask({0, service, account, secret.isNull() ? QStringLiteral("") : secret, std::move(kept)});
}

bool Keychain::deletePassword(const QString &service, const QString &account)
{
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    return ask({0, service, account, std::nullopt, {}});
}

bool Keychain::deleteAll(const QString &service)
{
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    auto &s = state();
    QStringList accounts = readObject(filePath()).value(service).toObject().keys();
    for (const auto &account : serviceAccounts().value(service).toArray())
        accounts.append(account.toString());
    accounts += s.held.value(service).keys();
    for (const auto &op : s.pending) {
        if (op.service == service)
            accounts.append(op.account);
    }
    accounts.removeDuplicates();
    bool done = true;
    for (const auto &account : accounts)
        done = ask({0, service, account, std::nullopt, {}}) && done;
    return done;
}

void Keychain::holdService()
{
    const QMutexLocker lock(&keychainMutex());
    hold().on = true;
}

void Keychain::releaseService()
{
    const QMutexLocker lock(&keychainMutex());
    auto &held = hold();
    held.on = false;
    for (auto &job : std::exchange(held.jobs, {}))
        worker().async(std::move(job));
}

void Keychain::whenSettled(const QObject *context, std::function<void()> done)
{
    QPointer<QObject> guard(const_cast<QObject *>(context));
    const bool guarded = context != nullptr;
    auto run = [guard, guarded, done = std::move(done)] {
        if (!guarded || guard)
            done();
    };
    const QMutexLocker lock(&keychainMutex());
    ensureStarted();
    if (state().direct) {
        tell(std::move(run));
        return;
    }
    toWorker([run = std::move(run)] { tell(run); });
}

} // namespace platform
