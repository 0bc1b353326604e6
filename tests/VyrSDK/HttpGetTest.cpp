// The discovery request's HTTP reader against raw answers a hostile or broken
// server could send: each is either read whole or refused, never overrun.
#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"

#include "support/RawServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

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
        {"an interim answer before the answer",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok
             + "Content-Length: 5\r\n\r\nhello",
         true, 200, "hello"},
        {"only an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", false, 0, {}},
        {"switching protocols unasked", "HTTP/1.1 101 Switching Protocols\r\n\r\nhello", false, 0, {}},
        {"the same length twice", ok + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", true, 200, "hello"},
        {"two different lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", false, 0, {}},
        {"two different lengths in one field", ok + "Content-Length: 5, 6\r\n\r\nhello!", false, 0, {}},
        {"a status of four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 5\r\n\r\nhello", false, 0, {}},
        {"a status of two digits", "HTTP/1.1 20 OK\r\nContent-Length: 5\r\n\r\nhello", false, 0, {}},
        {"a status without reason", "HTTP/1.1 204\r\nContent-Length: 0\r\n\r\n", true, 204, ""},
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

namespace {

// Until the client closes its end.
void waitForClientClose(int peer)
{
    char byte;
    while (::recv(peer, &byte, 1, 0) > 0) {
    }
}

const std::string kCutAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"ip\":\"127.0.0.1\",";

} // namespace

// A body that runs to the close is whole only when the peer closes in order:
// a time-out or a reset in the middle of it is a cut answer.
TEST(VyrHttpGetTest, CloseDelimitedBodyCutByTimeOutOrResetIsRefused)
{
    {
        SCOPED_TRACE("time-out");
        RawServer server([](int peer) {
            RawServer::readHead(peer);
            RawServer::sendAll(peer, kCutAnswer);
            waitForClientClose(peer);
        });
        VyrHttpAnswer answer;
        EXPECT_FALSE(VyrHttpGet("127.0.0.1", server.port(), "/d", {}, 1000, 1, answer)) << answer.body;
    }
    {
        SCOPED_TRACE("reset");
        RawServer server([](int peer) {
            RawServer::readHead(peer);
            RawServer::sendAll(peer, kCutAnswer);
            // Once the client's side holds every byte, the connection is reset.
            int unacknowledged = 1;
            while (::ioctl(peer, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
                pollfd p {peer, 0, 0};
                ::poll(&p, 1, 5);
            }
            // The close that follows sends a reset instead of an orderly end.
            linger abort {1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        });
        VyrHttpAnswer answer;
        EXPECT_FALSE(VyrHttpGet("127.0.0.1", server.port(), "/d", {}, 1000, 5, answer)) << answer.body;
    }
}

// Connecting, sending and reading share one time limit: a peer that takes the
// request slowly and then says nothing is given up on when the limit is up,
// not a whole limit later.
TEST(VyrHttpGetTest, SendingAndReadingShareOneDeadline)
{
    constexpr int kTimeoutSeconds = 2;
    RawServer server([](int peer) {
        // Takes the request in small bites, and answers nothing.
        char buffer[16 * 1024];
        while (true) {
            pollfd p {peer, POLLIN, 0};
            ::poll(&p, 1, 20);
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN))
                return;
        }
    });
    const std::vector<std::pair<std::string, std::string>> headers = {{"X-Padding", std::string(12 * 1024 * 1024, 'p')}};
    VyrHttpAnswer answer;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(VyrHttpGet("127.0.0.1", server.port(), "/d", headers, 1000, kTimeoutSeconds, answer));
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("exchange given up after %.2f s (limit %d s)\n", took, kTimeoutSeconds);
    EXPECT_LT(took, kTimeoutSeconds + 0.9);
}
