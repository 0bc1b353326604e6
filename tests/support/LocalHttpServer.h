#pragma once

// A real HTTP server on loopback, in the test process, for the client and
// screen tests. Handlers run on the server's threads; whatever a test's own
// handlers record is guarded by `mutex`. Every handler, through server() or
// route(), is set before start().
#include <httplib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <chrono>
#include <mutex>
#include <string_view>
#include <string>
#include <thread>

class LocalHttpServer
{
public:
    LocalHttpServer()
    {
        // Counted as each request arrives, before its answer (404s too), so a
        // test can see a request whose answer is still held back.
        m_server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
            const std::lock_guard lock(m_hitsMutex);
            ++m_hits[QString::fromStdString(request.path)];
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~LocalHttpServer() { stop(); }

    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    httplib::Server &server() { return m_server; }

    // A fixed answer to GET `path`; `delayMs` holds it back, for answers that
    // arrive late.
    void route(const QString &path, const QByteArray &contentType, const QByteArray &body, int delayMs = 0)
    {
        const std::string type = contentType.toStdString();
        m_server.Get(exactPattern(path.toStdString()),
                     [type, body, delayMs](const httplib::Request &, httplib::Response &response) {
                         if (delayMs > 0)
                             std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                         response.set_content(body.constData(), size_t(body.size()), type.c_str());
                     });
    }

    // Before start(): a connection answers up to `requests` requests, as
    // web servers keep connections alive for players.
    void keepConnectionsAlive(size_t requests) { m_requestsPerConnection = requests; }

    [[nodiscard]] bool start()
    {
        // One request per connection unless kept alive: stop() need not wait
        // out idle keep-alives.
        m_server.set_keep_alive_max_count(m_requestsPerConnection);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so wait for it.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_server.is_running();
    }

    void stop()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    [[nodiscard]] QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // Requests for `path` so far, answered or not.
    [[nodiscard]] int hits(const QString &path) const
    {
        const std::lock_guard lock(m_hitsMutex);
        return m_hits.value(path);
    }

    std::mutex mutex;

private:
    // Handler patterns are regular expressions; a route names one path.
    static std::string exactPattern(const std::string &path)
    {
        std::string pattern;
        for (const char c : path) {
            if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos)
                pattern += '\\';
            pattern += c;
        }
        return pattern;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    size_t m_requestsPerConnection = 1;
    mutable std::mutex m_hitsMutex;
    QHash<QString, int> m_hits;
};

// A small opaque picture of one colour, as PNG bytes, for the server to send.
inline QByteArray pngOf(const QColor &color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
