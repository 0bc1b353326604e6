#pragma once

// A loopback TCP relay for tests that need a connection to break: clients
// connect to the relay, which forwards to the real server; cut() drops every
// relayed connection at once while the relay keeps its port. Runs on the
// test's event loop. hold() keeps what clients send in the relay (what the
// server sends still flows), for requests that must wait for their answer.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TcpProxy final : public QObject
{
public:
    explicit TcpProxy(int targetPort) : m_targetPort(targetPort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (auto *client = m_server.nextPendingConnection()) {
                if (m_refusing) {
                    client->abort();
                    client->deleteLater();
                    continue;
                }
                auto *upstream = new QTcpSocket(client);
                relay(client, upstream, &m_holding);
                relay(upstream, client, nullptr);
                upstream->connectToHost(QHostAddress::LocalHost, quint16(m_targetPort));
                m_pairs.append(client);
            }
        });
    }

    [[nodiscard]] bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] int port() const { return m_server.serverPort(); }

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

    void hold() { m_holding = true; }
    // Sends on what was held.
    void release()
    {
        m_holding = false;
        for (const auto &client : std::as_const(m_pairs)) {
            auto *upstream = client ? client->findChild<QTcpSocket *>() : nullptr;
            if (upstream && upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        }
    }

private:
    static void relay(QTcpSocket *from, QTcpSocket *to, const bool *holding)
    {
        QObject::connect(from, &QTcpSocket::readyRead, to, [from, to, holding] {
            if (to->state() == QAbstractSocket::ConnectedState && !(holding && *holding))
                to->write(from->readAll());
        });
        QObject::connect(to, &QTcpSocket::connected, from, [from, to] { to->write(from->readAll()); });
        QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_pairs;
    int m_targetPort;
    bool m_refusing = false;
    bool m_holding = false;
};
