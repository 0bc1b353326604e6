/*
 * Runs the emulator as a child process and learns its ports from the single JSON line it prints on
 * stdout. Those named ports are the basis for the rest: the base URLs are built from them, and
 * fault injection, room administration and the request log are HTTP calls to the admin and room
 * ports. They are therefore usable only between a successful start and stop. The temporary folder
 * with the database outlives a stop, which lets restart bring the emulator back on the same data.
 */
#include "EmulatorProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <httplib.h>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace {

// The port line is waited for while the emulator runs: it exits with its
// reason on stderr when it cannot start. Seeding paints pictures and hands
// every account to an XMPP server, which on a machine with every core busy
// takes many times its usual few seconds; the bound is for a hung emulator.
constexpr int kStartTimeoutMs = 180000;
// Applied twice in stop, after the polite request and again after the kill, so a stuck emulator
// can hold stop for about ten seconds.
constexpr int kStopTimeoutMs = 5000;

} // namespace

EmulatorProcess::EmulatorProcess() = default;

EmulatorProcess::~EmulatorProcess()
{
    // Runs before the members are destroyed, so the process is gone when m_dir removes the
    // database folder.
    stop();
}

QString EmulatorProcess::executablePath()
{
    // The environment variable wins over the path set at build time; with neither, the bare name
    // is left to the PATH search.
    const auto fromEnvironment = qEnvironmentVariable("ORBIT_EMULATOR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef ORBIT_EMULATOR_PATH
    return QStringLiteral(ORBIT_EMULATOR_PATH);
#else
    return QStringLiteral("orbit-emulator");
#endif
}

bool EmulatorProcess::start(QString *error, const QStringList &extraArguments)
{
    // Lets each failure path set the reason and return false in one statement; error may be null.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Refused before anything is changed, so the running process and its ports stay as they are.
    if (isRunning())
        return fail(QStringLiteral("already running"));
    // Made on the first start and kept from then on, so a later start opens the same state.db.
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
    }
    // Stored before the launch, so restart can repeat them.
    m_extraArguments = extraArguments;
    m_ports.clear();
    m_process = std::make_unique<QProcess>();
    // The emulator's stderr (SMS lines, errors) goes to the test's output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its emulator running.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Suites share one emulator and try wrong passwords on purpose: no lock-out
    // unless a test sets password.lockSeconds itself.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dbPath(),
                          QStringLiteral("--password-lock"), QStringLiteral("0")};
    arguments += extraArguments;
    m_process->start(executablePath(), arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        // The text is copied out first, because the reset destroys the process object that holds
        // it.
        const auto why = m_process->errorString();
        m_process.reset();
        return fail(QStringLiteral("cannot start %1: %2").arg(executablePath(), why));
    }
    // One deadline covers the whole loop, so partial output does not extend it: if some bytes come
    // after 170 seconds, the next wait has 10 seconds left.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_process->canReadLine()) {
        // The wait is kept at 1 ms or more, even if the deadline passes between the check and the
        // call.
        if (m_process->state() != QProcess::Running || deadline.hasExpired()
            || !m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            // The line may already be in the buffer when the process ends or the wait gives up, so
            // it is looked for once more.
            if (m_process->canReadLine())
                break;
            // Both values are read before stop, which destroys the process object.
            const bool exited = m_process->state() != QProcess::Running;
            const int code = m_process->exitCode();
            stop();
            return fail(exited ? QStringLiteral("the emulator exited with %1 before its port line").arg(code)
                               : QStringLiteral("the emulator printed no port line"));
        }
    }
    const QByteArray line = m_process->readLine().trimmed();
    const auto document = QJsonDocument::fromJson(line);
    // The first line must be an object of names and numbers, such as {"main": 4001, "admin":
    // 4002}; other output counts as a failed start.
    if (!document.isObject()) {
        stop();
        return fail(QStringLiteral("unexpected port line: %1").arg(QString::fromUtf8(line)));
    }
    const auto object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_ports.insert(it.key(), it.value().toInt());
    // A missing name and a value that is not a number both read as 0, so this one test catches
    // either. Only the main port is required; other absent ones simply answer 0.
    if (port(QStringLiteral("main")) == 0)
        return fail(QStringLiteral("no main port in %1").arg(QString::fromUtf8(line)));
    return true;
}

void EmulatorProcess::stop()
{
    // Calling stop again, or before a start, does nothing.
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate(); // SIGTERM: the emulator closes its database cleanly
        if (!m_process->waitForFinished(kStopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(kStopTimeoutMs);
        }
    }
    m_process.reset();
    // After this port() answers 0 for each name. The folder and the extra arguments are kept for
    // restart.
    m_ports.clear();
}

bool EmulatorProcess::restart(QString *error)
{
    stop();
    // The ports are read anew, so URLs taken before a restart must be fetched again. The database
    // path stays the same.
    return start(error, m_extraArguments);
}

qint64 EmulatorProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool EmulatorProcess::isRunning() const
{
    // A process that has exited by itself is not running, although m_process still exists until
    // stop.
    return m_process && m_process->state() == QProcess::Running;
}

int EmulatorProcess::port(const QString &name) const
{
    return m_ports.value(name, 0);
}

QMap<QString, int> EmulatorProcess::ports() const
{
    return m_ports;
}

QString EmulatorProcess::mainBase() const
{
    // Built from the current port on each call; before a start the port in it is 0.
    return QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(port(QStringLiteral("main")));
}

QString EmulatorProcess::liveBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/OrbitCast").arg(port(QStringLiteral("live")));
}

QString EmulatorProcess::filesBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port(QStringLiteral("files")));
}

QString EmulatorProcess::dbPath() const
{
    // Empty until the first start has made the folder. It stays valid after stop, so the database
    // can be examined while the emulator is down.
    return m_dir ? m_dir->filePath(QStringLiteral("state.db")) : QString();
}

bool EmulatorProcess::injectStatus(const QString &action, int status, int count) const
{
    // For example, status 500 with count 2 is sent as status=500 and count=2 for that action.
    return inject(action, QStringLiteral("status"), status, count);
}

bool EmulatorProcess::injectDelay(const QString &action, int milliseconds, int count) const
{
    return inject(action, QStringLiteral("delayMs"), milliseconds, count);
}

bool EmulatorProcess::injectLive(const QString &action, const QString &kind, int value, int count) const
{
    // Unlike the two above, the caller names the kind itself, and the base is fixed to "live".
    return inject(action, kind, value, count, QStringLiteral("live"));
}

bool EmulatorProcess::inject(const QString &action, const QString &kind, int value, int count, const QString &base) const
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1/admin/inject").arg(port(QStringLiteral("admin"))));
    // The whole request is in the query, with kind as the name of a parameter; the posted body is
    // empty.
    url.setQuery(QUrlQuery{{QStringLiteral("base"), base},
                           {QStringLiteral("action"), action},
                           {kind, QString::number(value)},
                           {QStringLiteral("count"), QString::number(count)}});
    // Declared before the reply so that it is destroyed after it.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the loop after five seconds without an answer. With the loop as its context, the timer
    // cannot fire once the loop is gone.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // Qt reports HTTP error statuses through error() as well, so a refusal by the emulator gives
    // false, just as a timeout does.
    return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

QByteArray EmulatorProcess::roomAdmin(const QUrlQuery &query) const
{
    httplib::Client room("127.0.0.1", port(QStringLiteral("room")));
    const auto path = "/room/admin?" + query.toString(QUrl::FullyEncoded).toStdString();
    // This client blocks the calling thread and runs no Qt events, so timers and sockets of the
    // test stand still until it returns.
    const auto result = room.Post(path.c_str(), std::string(), "text/plain");
    if (!result || result->status != 200)
        return {};
    return QByteArray::fromStdString(result->body);
}

QString EmulatorProcess::liveRoomTicket(const QString &room, const QString &phone) const
{
    const auto body = roomAdmin(QUrlQuery{{QStringLiteral("do"), QStringLiteral("ticket")},
                                          {QStringLiteral("number"), room},
                                          {QStringLiteral("phone"), phone}});
    // A failed request gives an empty body, which parses to an empty object, so the result is then
    // an empty string.
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("ticket")).toString();
}

QStringList EmulatorProcess::servedRequests(const QString &base) const
{
    QStringList served;
    httplib::Client admin("127.0.0.1", port(QStringLiteral("admin")));
    const auto result = admin.Get(("/admin/requests?base=" + base.toStdString()).c_str());
    // No answer and an empty log both give an empty list.
    if (!result || result->status != 200)
        return served;
    const auto requests =
        QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object().value(QStringLiteral("requests")).toArray();
    for (const auto &item : requests) {
        const auto request = item.toObject();
        // Each entry is the action, a space and the status, such as "user_login.action 200", in
        // the order the emulator lists them.
        served << request.value(QStringLiteral("action")).toString() + QLatin1Char(' ')
                + QString::number(request.value(QStringLiteral("status")).toInt());
    }
    return served;
}
