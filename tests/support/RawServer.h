#pragma once

// A loopback TCP server that answers with bytes written by hand, for answers
// no real HTTP server would send (broken framing, bodies cut short): it
// accepts `connections` connections one after another (kEveryConnection:
// until it is destroyed), reads each request's head, sends `answer` as it is
// and closes. Given a behaviour instead, it hands its one connection to it
// and closes it after (unless the behaviour did).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

class RawServer
{
public:
    static constexpr int kEveryConnection = -1;

    explicit RawServer(std::string answer, int connections = 1)
    {
        if (!listen())
            return;
        m_thread = std::thread([this, answer = std::move(answer), connections] {
            for (int i = 0; connections == kEveryConnection || i < connections; ++i) {
                const bool served = serve([this, &answer](int peer) {
                    m_request = readHead(peer);
                    sendAll(peer, answer);
                });
                if (!served)
                    return;
            }
        });
    }
    explicit RawServer(std::function<void(int peer)> behave)
    {
        if (!listen())
            return;
        m_thread = std::thread([this, behave = std::move(behave)] { serve(behave); });
    }
    ~RawServer()
    {
        // A client that never came leaves the server waiting in accept().
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    [[nodiscard]] int port() const { return m_port; }
    // What the last client sent, once the server is done with every
    // connection (not for kEveryConnection).
    [[nodiscard]] std::string request()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

    // The request's head, or what came before the peer stopped sending.
    static std::string readHead(int peer)
    {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        return request;
    }

    static void sendAll(int peer, const std::string &bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

private:
    bool listen()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }

    // False once the server is being destroyed.
    bool serve(const std::function<void(int peer)> &behave)
    {
        const int peer = ::accept(m_listener, nullptr, nullptr);
        if (peer < 0)
            return false;
        behave(peer);
        ::close(peer);
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};
