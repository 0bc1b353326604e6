// The discovery request's HTTP reader against raw answers a hostile or broken
// server could send: each is either read whole or refused, never overrun.
#include "VyrSDK/VyrService/Internal/VyrHttpGet.h"

#include "support/RawServer.h"

#include <gtest/gtest.h>

#include <string>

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
