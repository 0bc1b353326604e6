#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class ProsodyProcess;

// A standard XMPP client (Debian's slixmpp, not code of this project) in a
// child process, signed in as `name` (password "<name>-pw"): one JSON command
// a line in, one event a line out (standard_client.py lists them).
class StandardClient final
{
public:
    StandardClient(const ProsodyProcess &server, const QString &name);
    ~StandardClient();

    StandardClient(const StandardClient &) = delete;
    StandardClient &operator=(const StandardClient &) = delete;

    [[nodiscard]] bool waitReady();
    // The server's answer to one command: empty when it was carried out, else
    // its error condition; none when no answer came.
    std::optional<QString> run(const QJsonObject &command);
    // Hands a command over without waiting for its answer.
    void post(const QJsonObject &command);
    // Answers received so far, in command order.
    [[nodiscard]] const QList<QJsonObject> &results() const { return m_results; }
    [[nodiscard]] const QList<QJsonObject> &messages() const { return m_messages; }
    // Called on each message received, once it is in messages().
    void setOnMessage(std::function<void()> onMessage) { m_onMessage = std::move(onMessage); }
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }

private:
    void readEvents();

    QProcess m_process;
    bool m_ready = false;
    QList<QJsonObject> m_results;
    QList<QJsonObject> m_messages;
    std::function<void()> m_onMessage;
};
