// The discovery request's HTTP reader against raw answers a hostile or broken
// server could send: each is either read whole or refused, never overrun.
#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// Accepts one connection on a loopback port, reads the request, sends
// `answer` as it is and closes.
class RawServer
{
public:
    explicit RawServer(std::string answer)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, answer = std::move(answer)] {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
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
        });
    }
    ~RawServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    [[nodiscard]] int port() const { return m_port; }
    // What the client sent, once the server is done with it.
    [[nodiscard]] std::string request()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

} // namespace

TEST(VyrHttpGetTest, ReadsLegalAnswersAndRefusesBrokenOnes)
{
    constexpr size_t kLimit = 100;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const struct
    {
        const char *name;
        std::string answer;
        bool read;
        int status;
        std::string body;
    } cases[] = {
        {"by length", ok + "Content-Length: 5\r\n\r\nhello", true, 200, "hello"},
        {"in chunks", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\n\r\n", true, 200, "hello"},
        {"up to the close", "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nno such user", true, 404,
         "no such user"},
        {"status line that is no HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, 0, {}},
        {"header without a name", ok + ": x\r\n\r\n", false, 0, {}},
        {"header block that never ends", ok + std::string(40000, 'a'), false, 0, {}},
        {"length beyond the limit", ok + "Content-Length: 101\r\n\r\n" + std::string(101, 'x'), false, 0, {}},
        {"length that is no number", ok + "Content-Length: -5\r\n\r\nhello", false, 0, {}},
        {"cut short of its length", ok + "Content-Length: 50\r\n\r\nhello", false, 0, {}},
        {"chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", false, 0, {}},
        {"chunks beyond the limit", ok + "Transfer-Encoding: chunked\r\n\r\n" + "40\r\n" + std::string(64, 'x') + "\r\n"
                                        + "40\r\n" + std::string(64, 'x') + "\r\n0\r\n\r\n",
         false, 0, {}},
        {"chunks that never end", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", false, 0, {}},
        {"unknown transfer coding", ok + "Transfer-Encoding: gzip\r\n\r\nhello", false, 0, {}},
        {"body to the close beyond the limit", ok + "\r\n" + std::string(200, 'x'), false, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.answer);
        ASSERT_NE(server.port(), 0);
        VyrHttpAnswer answer;
        EXPECT_EQ(VyrHttpGet("127.0.0.1", server.port(), "/path?q=1", {{"Accept", "application/json"}}, kLimit, 5, answer),
                  c.read);
        if (c.read) {
            EXPECT_EQ(answer.status, c.status);
            EXPECT_EQ(answer.body, c.body);
        }
    }
}

TEST(VyrHttpGetTest, SendsOneWellFormedRequest)
{
    RawServer server("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    ASSERT_NE(server.port(), 0);
    VyrHttpAnswer answer;
    ASSERT_TRUE(VyrHttpGet("127.0.0.1", server.port(), "/a%20b", {{"Accept", "application/json"}}, 10, 5, answer));
    EXPECT_EQ(answer.status, 204);
    EXPECT_TRUE(answer.body.empty());
    const std::string expected = "GET /a%20b HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
        + "\r\nConnection: close\r\nAccept: application/json\r\n\r\n";
    EXPECT_EQ(server.request(), expected);
    // A target that would split the request line is never sent.
    EXPECT_FALSE(VyrHttpGet("127.0.0.1", server.port(), "/a b\r\nX: y", {}, 10, 5, answer));
}
