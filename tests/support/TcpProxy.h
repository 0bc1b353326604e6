#pragma once

// A loopback TCP relay for tests that need a connection to break: clients
// connect to the relay, which forwards to the real server; cut() drops every
// relayed connection at once while the relay keeps its port. Runs on the
// test's event loop. hold() keeps what clients send in the relay (what the
// server sends still flows), for requests that must wait for their answer;
// holdRepliesTo() keeps chosen replies back instead. release() ends both.
// rewriteReplies() changes what the server says, for a server that lies;
// throttleRequests() makes a server that reads slowly, limitRate() paces
// what the server sends, as a slow network does, and addLatency() delays
// everything each way, as a distant one does, a new connection's first
// bytes by a round trip more: its handshake's.
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

class TcpProxy final : public QObject
{
public:
    explicit TcpProxy(int targetPort) : m_targetPort(targetPort)
    {
        m_pace.setInterval(kPaceMs);
        connect(&m_pace, &QTimer::timeout, this, [this] { pace(); });
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (auto *client = m_server.nextPendingConnection()) {
                if (m_refusing && m_refuseUnanswered) {
                    // Heard, then closed with no answer.
                    connect(client, &QTcpSocket::readyRead, client, [client] {
                        client->readAll();
                        client->disconnectFromHost();
                    });
                    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                    continue;
                }
                if (m_refusing) {
                    client->abort();
                    client->deleteLater();
                    continue;
                }
                ++m_connections;
                auto *upstream = new QTcpSocket(client);
                relay(client, upstream);
                m_pairs.append(client);
                // What the client sends waits in its socket until the server's end is connected.
                if (m_latencyMs <= 0) {
                    upstream->connectToHost(QHostAddress::LocalHost, quint16(m_targetPort));
                    continue;
                }
                QTimer::singleShot(2 * m_latencyMs, upstream, [this, client, upstream] {
                    if (client->state() == QAbstractSocket::ConnectedState)
                        upstream->connectToHost(QHostAddress::LocalHost, quint16(m_targetPort));
                });
            }
        });
    }

    // The relayed sockets are the server's children and tell this relay when
    // they go: they go while the relay is still whole (a test that stops
    // early leaves held connections behind).
    ~TcpProxy() override { qDeleteAll(m_server.findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)); }

    [[nodiscard]] bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] int port() const { return m_server.serverPort(); }
    // The connections relayed so far.
    [[nodiscard]] int connections() const { return m_connections; }

    // Breaks every relayed connection; with `refuse`, new ones are dropped too until resume().
    void cut(bool refuse = true)
    {
        m_refusing = refuse;
        for (const auto &client : std::as_const(m_pairs)) {
            if (!client)
                continue;
            if (auto *upstream = client->findChild<QTcpSocket *>())
                upstream->abort();
            client->abort();
            client->deleteLater();
        }
        m_pairs.clear();
    }
    void resume() { m_refusing = false; }
    // Refused connections are heard and closed with no answer, as a gateway
    // whose far side is away may close them, instead of reset at once.
    void refuseUnanswered(bool on) { m_refuseUnanswered = on; }
    // From now on, what the server sends reaches each client at no more
    // than `bytesPerSecond` (0: as fast as it comes).
    void limitRate(qint64 bytesPerSecond)
    {
        m_rate = bytesPerSecond;
        if (m_rate > 0 && !m_pace.isActive()) {
            m_pace.start();
            m_pacedSince.start();
        }
    }
    // From now on, what either side sends (and its closing) reaches the
    // other `ms` later (0: at once), and a new connection passes nothing on
    // before a round trip (`2 * ms`), as its handshake takes.
    void addLatency(int ms) { m_latencyMs = ms; }
    // From now on, each reply is cut off once `bytes` of it were relayed (0: never).
    void cutRepliesAfter(qint64 bytes) { m_cutAfter = bytes; }

    // From now on, the replies on connections whose request contains
    // `pattern` are held back until release(): how a test keeps a reply out
    // while it acts on the screen.
    void holdRepliesTo(const QByteArray &pattern) { m_holdPattern = pattern; }
    // From now on, what the server sends passes through `rewrite` (none: as
    // it is), in runs that end at a '>': an element is never split between
    // two calls.
    void rewriteReplies(std::function<QByteArray(const QByteArray &)> rewrite) { m_rewrite = std::move(rewrite); }
    // From now on, what clients send reaches the server at no more than
    // `bytesPerSecond`, in even steps (0: at once).
    void throttleRequests(int bytesPerSecond)
    {
        m_throttle = bytesPerSecond;
        if (!m_trickle) {
            m_trickle = new QTimer(this);
            connect(m_trickle, &QTimer::timeout, this, [this] { trickle(); });
        }
        if (m_throttle > 0)
            m_trickle->start(kTrickleMs);
        else
            trickle();
    }
    // From now on, what clients send stays in the relay until release().
    void hold() { m_holding = true; }
    // Connections whose reply has arrived and is held.
    [[nodiscard]] int heldReplies() const
    {
        int count = 0;
        for (const auto &held : m_held)
            count += held.isEmpty() ? 0 : 1;
        return count;
    }
    // Stops holding and delivers every held reply.
    void release()
    {
        m_holding = false;
        for (const auto &client : std::as_const(m_pairs)) {
            auto *upstream = client ? client->findChild<QTcpSocket *>() : nullptr;
            if (upstream && upstream->state() == QAbstractSocket::ConnectedState)
                forwardRequest(client, upstream);
        }
        m_holdPattern.clear();
        const auto held = std::exchange(m_held, {});
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it.key()->state() == QAbstractSocket::ConnectedState)
                it.key()->write(it.value());
        }
    }

private:
    static constexpr int kTrickleMs = 50;

    void forwardRequest(QTcpSocket *client, QTcpSocket *upstream)
    {
        const auto data = client->readAll();
        if (!m_holdPattern.isEmpty() && data.contains(m_holdPattern) && !m_held.contains(client))
            m_held.insert(client, {});
        if (m_throttle > 0 || m_slow.contains(client))
            m_slow[client] += data;
        else
            later(upstream, [upstream, data] {
                if (upstream->state() == QAbstractSocket::ConnectedState)
                    upstream->write(data);
            });
    }

    void trickle()
    {
        const qsizetype step = m_throttle > 0 ? qMax(1, m_throttle * kTrickleMs / 1000) : -1;
        for (auto it = m_slow.begin(); it != m_slow.end();) {
            auto *upstream = it.key() ? it.key()->findChild<QTcpSocket *>() : nullptr;
            if (!upstream || upstream->state() != QAbstractSocket::ConnectedState) {
                it = m_slow.erase(it);
                continue;
            }
            const qsizetype n = step < 0 ? it->size() : qMin(step, it->size());
            upstream->write(it->left(n));
            it->remove(0, n);
            it = it->isEmpty() && m_throttle <= 0 ? m_slow.erase(it) : std::next(it);
        }
        if (m_throttle <= 0 && m_trickle)
            m_trickle->stop();
    }

    void relay(QTcpSocket *client, QTcpSocket *upstream)
    {
        const auto forward = [this, client, upstream] {
            if (!m_holding)
                forwardRequest(client, upstream);
        };
        QObject::connect(client, &QTcpSocket::readyRead, upstream, [upstream, forward] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                forward();
        });
        QObject::connect(upstream, &QTcpSocket::connected, client, forward);
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
            auto data = upstream->readAll();
            if (m_rewrite || m_unfinished.contains(client)) {
                data.prepend(m_unfinished.take(client));
                const auto end = data.lastIndexOf('>') + 1;
                if (end < data.size())
                    m_unfinished.insert(client, data.mid(end));
                data.truncate(end);
                if (m_rewrite)
                    data = m_rewrite(data);
            }
            if (m_cutAfter > 0) {
                const qint64 sent = client->property("relayedBytes").toLongLong();
                const bool cutting = sent + data.size() >= m_cutAfter;
                data.truncate(int(std::max<qint64>(0, m_cutAfter - sent)));
                client->setProperty("relayedBytes", sent + data.size());
                if (cutting) {
                    client->write(data);
                    client->flush();
                    upstream->abort();
                    client->abort();
                    return;
                }
            }
            later(client, [this, client, data] {
                if (m_held.contains(client))
                    m_held[client] += data;
                else if (m_rate > 0 || m_paced.contains(client))
                    m_paced[client] += data;
                else if (client->state() == QAbstractSocket::ConnectedState)
                    client->write(data);
            });
        });
        QObject::connect(client, &QTcpSocket::disconnected, upstream, [this, upstream] {
            later(upstream, [upstream] { upstream->disconnectFromHost(); });
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [this, client] {
            later(client, [this, client] {
                if (!m_held.contains(client) && !m_paced.contains(client))
                    client->disconnectFromHost();
            });
        });
        QObject::connect(client, &QObject::destroyed, this, [this, client] {
            m_held.remove(client);
            m_slow.remove(client);
            m_unfinished.remove(client);
            m_paced.remove(client);
        });
    }

    // Runs `step` after the latency, in order with the steps before it;
    // dropped with `socket`.
    template <class Step>
    void later(QTcpSocket *socket, Step step)
    {
        if (m_latencyMs <= 0)
            step();
        else
            QTimer::singleShot(m_latencyMs, socket, step);
    }

    // A share of the rate to each client with replies waiting, for the time
    // since the last share: a busy machine wakes the relay late, and the
    // link's rate stays what it is. A reply whose server has closed closes
    // once it is all sent.
    void pace()
    {
        const qint64 sinceUs = std::min<qint64>(m_pacedSince.nsecsElapsed() / 1000, kMostPaceMs * 1000);
        m_pacedSince.start();
        for (auto it = m_paced.begin(); it != m_paced.end();) {
            auto *client = it.key();
            const qint64 share = m_rate > 0 ? std::max<qint64>(1, m_rate * sinceUs / 1000000) : it.value().size();
            if (client->state() == QAbstractSocket::ConnectedState && !it.value().isEmpty()) {
                client->write(it.value().left(share));
                it.value().remove(0, share);
            }
            auto *upstream = client->findChild<QTcpSocket *>();
            if (it.value().isEmpty() && (m_rate <= 0 || !upstream || upstream->state() != QAbstractSocket::ConnectedState)) {
                if (!upstream || upstream->state() != QAbstractSocket::ConnectedState)
                    client->disconnectFromHost();
                it = m_paced.erase(it);
            } else {
                ++it;
            }
        }
    }

    static constexpr int kPaceMs = 20;
    // A share no larger than this long's: a link that was idle saved none.
    static constexpr qint64 kMostPaceMs = 200;

    QTcpServer m_server;
    QTimer m_pace;
    QElapsedTimer m_pacedSince;
    qint64 m_rate = 0;
    QHash<QTcpSocket *, QByteArray> m_paced; // replies waiting for their share of the rate
    QList<QPointer<QTcpSocket>> m_pairs;
    int m_targetPort;
    bool m_refusing = false;
    bool m_refuseUnanswered = false;
    bool m_holding = false;
    qint64 m_cutAfter = 0;
    int m_latencyMs = 0;
    int m_connections = 0;
    QByteArray m_holdPattern;
    QHash<QTcpSocket *, QByteArray> m_held;
    std::function<QByteArray(const QByteArray &)> m_rewrite;
    QHash<QTcpSocket *, QByteArray> m_unfinished; // the end of a reply after its last '>'
    int m_throttle = 0;
    QTimer *m_trickle = nullptr;
    QHash<QTcpSocket *, QByteArray> m_slow; // sent by each client, not yet passed on
};
