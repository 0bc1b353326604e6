/*
 * Serves canned replies over loopback so that tests need no network. Tests register bodies by path
 * with route(), hand out addresses from url(), and read hits() to see how often a path was asked
 * for. Each connection is buffered until its request header is complete, answered once, after the
 * reply's delay, and closed. Sockets and timers run on the event loop, so a test must keep it
 * turning.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A loopback HTTP server for pages and pictures the screen tests load.
// `delayMs` holds a reply back, to test answers that arrive late.
class LocalHttpServer final : public QTcpServer
{
public:
    struct Reply
    {
        QByteArray contentType;
        QByteArray body;
        int delayMs = 0;
    };

    LocalHttpServer()
    {
        // Port 0 lets the system pick a free one, so servers can run side by side; url() reads the
        // real port back.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = nextPendingConnection())
                serve(socket);
        });
    }

    void route(const QString &path, const QByteArray &contentType, const QByteArray &body, int delayMs = 0)
    {
        m_routes.insert(path, Reply{contentType, body, delayMs});
    }

    [[nodiscard]] QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }

    [[nodiscard]] int hits(const QString &path) const { return m_hits.value(path); }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_buffers[socket] += socket->readAll();
            const QByteArray &request = m_buffers[socket];
            // A request may arrive in pieces; the blank line marks the end of its header.
            if (!request.contains("\r\n\r\n"))
                return;
            // The second word of the request line: "GET /a HTTP/1.1" gives "/a".
            const QByteArray path = request.split(' ').value(1);
            m_buffers.remove(socket);
            const QString key = QString::fromUtf8(path);
            // Counted before the look-up, so paths without a route count too.
            ++m_hits[key];
            const auto found = m_routes.constFind(key);
            QByteArray response;
            if (found == m_routes.constEnd()) {
                response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                response = "HTTP/1.1 200 OK\r\nContent-Type: " + found->contentType + "\r\nContent-Length: "
                    + QByteArray::number(found->body.size()) + "\r\nConnection: close\r\n\r\n" + found->body;
            }
            const int delay = found == m_routes.constEnd() ? 0 : found->delayMs;
            // With the socket as context, a delayed reply is dropped if the socket is destroyed
            // first.
            QTimer::singleShot(delay, socket, [socket, response] {
                socket->write(response);
                socket->disconnectFromHost();
            });
        });
    }

    QHash<QString, Reply> m_routes;
    QHash<QString, int> m_hits;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
