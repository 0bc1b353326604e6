#pragma once

// A loopback TCP server that answers with bytes written by hand, for answers
// no real HTTP server would send (broken framing, bodies cut short): it
// accepts `connections` connections one after another (kEveryConnection:
// until it is destroyed), reads each request's head, sends `answer` as it is
// and closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

class RawServer
{
public:
    static constexpr int kEveryConnection = -1;

    explicit RawServer(std::string answer, int connections = 1)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, answer = std::move(answer), connections] {
            for (int i = 0; connections == kEveryConnection || i < connections; ++i)
                if (!serve(answer))
                    return;
        });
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

private:
    // False once the server is being destroyed.
    bool serve(const std::string &answer)
    {
        const int peer = ::accept(m_listener, nullptr, nullptr);
        if (peer < 0)
            return false;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        m_request = request;
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(peer, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        ::close(peer);
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};
