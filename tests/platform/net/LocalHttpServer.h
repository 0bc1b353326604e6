#pragma once

// A real HTTP server on loopback, in the test process, for the client tests.
// Handlers run on the server's threads; whatever they record is guarded by
// `mutex`.
#include <httplib.h>

#include <QString>
#include <QUrl>

#include <chrono>
#include <mutex>
#include <thread>

class LocalHttpServer
{
public:
    LocalHttpServer() = default;
    ~LocalHttpServer() { stop(); }

    httplib::Server &server() { return m_server; }

    // Call after the handlers are set.
    bool start()
    {
        // One request per connection: stop() need not wait out idle keep-alives.
        m_server.set_keep_alive_max_count(1);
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

    std::mutex mutex;

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};
