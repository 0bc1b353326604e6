/*
 * Talks to a child process in JSON lines: commands go to its standard input, and readEvents()
 * sorts what it prints into the ready flag, results and messages. The waits keep the event loop
 * turning, so events are taken in while a caller blocks.
 */
#include "StandardClient.h"

#include "ProsodyProcess.h"

#include <QJsonDocument>
#include <QTest>

namespace {

constexpr int kWaitMs = 15000;

} // namespace

StandardClient::StandardClient(const ProsodyProcess &server, const QString &name)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
    m_process.start(QStringLiteral(ORBIT_DEBIAN_PYTHON),
                    {QStringLiteral(ORBIT_STANDARD_CLIENT), name + QStringLiteral("@") + server.domain(),
                     name + QStringLiteral("-pw"), QString::number(server.port())});
}

StandardClient::~StandardClient()
{
    // Closing its input lets the child end by itself; it is killed only after five seconds, and
    // the last wait collects it.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

bool StandardClient::waitReady()
{
    // A child that has exited ends the wait early, and the second look at m_ready makes that a
    // failure.
    return QTest::qWaitFor([this] { return m_ready || m_process.state() == QProcess::NotRunning; }, kWaitMs) && m_ready;
}

void StandardClient::post(const QJsonObject &command)
{
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

std::optional<QString> StandardClient::run(const QJsonObject &command)
{
    // Answers are matched by position: with two results in, this command's is index 2, so earlier
    // posted commands must already be answered.
    const int before = int(m_results.size());
    post(command);
    if (!QTest::qWaitFor([&] { return m_results.size() > before; }, kWaitMs))
        return std::nullopt;
    const auto result = m_results.at(before);
    return result.value(QStringLiteral("ok")).toBool() ? QString() : result.value(QStringLiteral("condition")).toString();
}

void StandardClient::readEvents()
{
    // One signal may bring several lines; an incomplete one stays buffered until its end arrives.
    while (m_process.canReadLine()) {
        const auto event = QJsonDocument::fromJson(m_process.readLine()).object();
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (kind == QLatin1String("ready"))
            m_ready = true;
        else if (kind == QLatin1String("result"))
            m_results.append(event);
        else if (kind == QLatin1String("message")) {
            m_messages.append(event);
            if (m_onMessage)
                m_onMessage();
        }
    }
}
