#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QDBusConnection;
class QDBusVirtualObject;
typedef struct _GDBusConnection GDBusConnection;

// GNOME Keyring on a private session bus, both started by the test with a
// throw-away home, and pointed to as the desktop's own before the app's
// keychain first looks at the bus. A process meets one bus: the keychain and
// the bus library keep to the first they saw.
class PrivateKeyring final
{
public:
    enum class Start {
        Unlocked,          // a "login" keyring unlocked with a test password, the default collection
        WithoutCollection, // a daemon that holds no keyring at all
        BareBus,           // a bus on which no secret service runs
        Silent,            // a service that takes every call and never answers, as one
                           // waiting on an unlock prompt nobody sees
    };

    PrivateKeyring();
    ~PrivateKeyring(); // stop()s

    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // False, with the reason, when the bus or the daemon did not come up.
    bool start(Start how, QString *why);
    // Locks the default collection as the desktop's screen lock would.
    bool lock(QString *why);
    // Ends the daemon; the bus stays.
    bool killDaemon(QString *why);
    // A daemon again, on the same bus and keyrings, unlocked.
    bool restartDaemon(QString *why);
    // The daemon takes calls and answers none, as while it waits on an
    // unlock prompt, until answerAgain().
    bool holdAnswers(QString *why);
    bool answerAgain(QString *why);
    // Asks the bus to start the secret service it knows, as a call to it
    // does when nobody holds its name; answers nothing.
    void callForService();
    // Ends the daemon, the bus and every process the bus started; false,
    // naming them, when some are still running after that.
    bool stop(QString *why);
    // Still running: processes of the session (its own process group) and
    // any the bus started on demand, wherever they went since.
    [[nodiscard]] QList<qint64> processesLeft() const;
    // Those the bus started on demand (they carry its address as their
    // starter's).
    [[nodiscard]] QList<qint64> startedOnDemand() const;
    // What the service itself holds for (service, account); -1 when it
    // cannot say.
    [[nodiscard]] int itemsInService(const QString &service, const QString &account) const;
    // Makes the app's keychain in the current sandbox believe an earlier run
    // put (service, account) into the service, as its own list of those says.
    static bool listAsKeptInService(const QString &service, const QString &account);
    // Calls the silent service took (and left unanswered).
    [[nodiscard]] int callsHeld() const;

private:
    QTemporaryDir m_home;
    QString m_address;
    qint64 m_group = 0;
    QProcess m_session;
    QProcess m_restarted;
    qint64 m_daemon = 0;
    qint64 m_held = 0;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QDBusVirtualObject> m_silent;
    GDBusConnection *m_glibBus = nullptr;
};
