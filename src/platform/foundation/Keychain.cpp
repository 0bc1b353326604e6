#include "platform/foundation/Keychain.h"

#include "platform/foundation/Sandbox.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSemaphore>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

namespace platform {

namespace {

// Nothing here may log a secret: messages name the file, the store and the
// error only.

// Long enough for the desktop to ask the user to unlock the keyring.
constexpr int kServiceAnswerMs = 20000;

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

// The file store: { service: { account: secret } }.
namespace file {

std::optional<QString> find(const QString &service, const QString &account)
{
    const auto secret = readObject(Keychain::filePath()).value(service).toObject().value(account);
    if (!secret.isString())
        return std::nullopt;
    const auto text = secret.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

bool set(const QString &service, const QString &account, const QString &secret)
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

bool removeService(const QString &service)
{
    auto items = readObject(Keychain::filePath());
    if (!items.contains(service))
        return true;
    items.remove(service);
    return writeObject(Keychain::filePath(), items);
}

} // namespace file

void noteServiceAccount(const QString &service, const QString &account, bool present)
{
    auto index = readObject(accountIndexPath());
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

struct Answer
{
    bool answered = false; // false: no answer within kServiceAnswerMs
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// QtKeychain's jobs run on a thread of their own with its own event loop:
// the caller waits for the answer without running its own events, so a
// sign-in or sign-out never sees another event slip in between its steps.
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
        if (!m_thread.isRunning())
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
        if (!shared->done.tryAcquire(1, kServiceAnswerMs))
            return {};
        return shared->answer;
    }

private:
    ServiceThread()
    {
        m_thread.setObjectName(QStringLiteral("Keychain"));
        m_context->moveToThread(&m_thread);
        m_thread.start();
        qAddPostRoutine([] {
            auto &self = shared();
            self.m_thread.quit();
            self.m_thread.wait();
            delete self.m_context;
            self.m_context = nullptr;
        });
    }

    QThread m_thread;
    QObject *m_context = new QObject;
};

enum class Store { Undecided, File, Service };

Store &currentStore()
{
    static Store store = Store::Undecided;
    return store;
}

bool sessionBusReachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const auto runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

bool secretServiceAnswers()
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

void useFile(const char *why)
{
    currentStore() = Store::File;
    qInfo().noquote() << "Keychain:" << why << "- secrets stay in the private file" << Keychain::filePath();
}

Answer runRead(const QString &service, const QString &account)
{
    return ServiceThread::shared().run([service, account] {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    });
}

Answer runWrite(const QString &service, const QString &account, const QString &secret)
{
    return ServiceThread::shared().run([service, account, secret] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setTextData(secret);
        return job;
    });
}

Answer runDelete(const QString &service, const QString &account)
{
    return ServiceThread::shared().run([service, account] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    });
}

// True when the service did what was asked. A service that has gone away
// hands the process back to the file store.
bool serviceDid(const Answer &answer, const char *what, bool notFoundIsFine = false)
{
    if (answer.answered && (answer.error == QKeychain::NoError
                            || (notFoundIsFine && answer.error == QKeychain::EntryNotFound)))
        return true;
    if (!answer.answered) {
        qWarning() << "Keychain: the secret service did not answer to" << what << "within" << kServiceAnswerMs << "ms";
    } else if (answer.error == QKeychain::NoBackendAvailable) {
        useFile("the secret service went away");
    } else if (answer.error != QKeychain::EntryNotFound) {
        qWarning().noquote() << "Keychain: the secret service refused to" << what << "-" << answer.errorString;
    }
    return false;
}

// Into the service, then out of the file: never in neither.
bool moveIntoService(const QString &service, const QString &account, const QString &secret)
{
    if (!serviceDid(runWrite(service, account, secret), "store a secret"))
        return false;
    noteServiceAccount(service, account, true);
    return file::remove(service, account);
}

void moveFileIntoService()
{
    const auto items = readObject(Keychain::filePath());
    int moved = 0;
    for (auto service = items.begin(); service != items.end(); ++service) {
        const auto accounts = service.value().toObject();
        for (auto account = accounts.begin(); account != accounts.end(); ++account) {
            if (currentStore() != Store::Service)
                return;
            if (account.value().isString()
                && moveIntoService(service.key(), account.key(), account.value().toString()))
                ++moved;
        }
    }
    if (moved > 0)
        qInfo() << "Keychain: moved" << moved << "secrets from the private file into the secret service";
}

Store store()
{
    if (currentStore() == Store::Undecided) {
        if (secretServiceAnswers()) {
            currentStore() = Store::Service;
            qInfo() << "Keychain: secrets are kept by the desktop's secret service";
            moveFileIntoService();
        } else {
            useFile("no secret service answers on the session bus");
        }
    }
    return currentStore();
}

} // namespace

QString Keychain::filePath()
{
    return QDir(folderPath()).filePath(QStringLiteral("keychain.json"));
}

bool Keychain::usesSecretService()
{
    const QMutexLocker lock(&keychainMutex());
    return store() == Store::Service;
}

std::optional<QString> Keychain::password(const QString &service, const QString &account)
{
    const QMutexLocker lock(&keychainMutex());
    if (store() == Store::Service) {
        const auto answer = runRead(service, account);
        if (serviceDid(answer, "read a secret"))
            return answer.text.isNull() ? QStringLiteral("") : answer.text;
        if (answer.answered && answer.error == QKeychain::EntryNotFound) {
            // Written to the file before the service ran: it moves now.
            const auto inFile = file::find(service, account);
            if (inFile)
                moveIntoService(service, account, *inFile);
            return inFile;
        }
        if (currentStore() == Store::Service)
            return std::nullopt;
    }
    return file::find(service, account);
}

bool Keychain::setPassword(const QString &service, const QString &account, const QString &secret)
{
    const QMutexLocker lock(&keychainMutex());
    if (store() == Store::Service) {
        if (moveIntoService(service, account, secret))
            return true;
        if (currentStore() == Store::Service)
            return false;
    }
    return file::set(service, account, secret);
}

bool Keychain::deletePassword(const QString &service, const QString &account)
{
    const QMutexLocker lock(&keychainMutex());
    if (store() == Store::Service) {
        if (serviceDid(runDelete(service, account), "delete a secret", true)) {
            noteServiceAccount(service, account, false);
        } else if (currentStore() == Store::Service) {
            file::remove(service, account);
            return false;
        }
    }
    return file::remove(service, account);
}

bool Keychain::deleteAll(const QString &service)
{
    const QMutexLocker lock(&keychainMutex());
    bool done = true;
    if (store() == Store::Service) {
        const auto accounts = readObject(accountIndexPath()).value(service).toArray();
        for (const auto &account : accounts) {
            if (serviceDid(runDelete(service, account.toString()), "delete a secret", true))
                noteServiceAccount(service, account.toString(), false);
            else
                done = false;
        }
    }
    return file::removeService(service) && done;
}

} // namespace platform
