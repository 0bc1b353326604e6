// Bad input of every kind is refused with a status, and the emulator keeps answering.
#include "EmulatorClient.h"

#include "support/EmulatorProcess.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sends bytes on a fresh connection and returns what comes back: everything
// until the server closes (after a half-close), or only the first reply.
std::string exchange(int port, const std::string &bytes, bool firstReplyOnly = false)
{
    // An empty result can mean that the socket or the connection failed, that the server closed
    // without answering, or that nothing came before the timeout. The callers that look at the
    // answer compare it with an expected status line, so each of these shows up as a mismatch.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // The result of the send is ignored because a server may refuse and close while bytes are
    // still going out; its reply is still worth reading.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // The half-close tells the server that no more bytes will follow. In first-reply mode the
        // sending side stays open, so a body that was announced but not sent still looks pending
        // and the reply cannot be triggered by end of input.
        if (!firstReplyOnly)
            ::shutdown(fd, SHUT_WR);
        // The five seconds apply to each recv, not to the whole exchange. A timeout returns -1 and
        // ends the loop just as a close does, keeping what has arrived so far.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(n));
            // This is one successful recv of at most 4096 bytes, not a parsed response, which is
            // enough for checking the start of a status line.
            if (firstReplyOnly)
                break;
        }
    }
    ::close(fd);
    return answer;
}

class EmulatorGarbageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN); // a refused upload closes the socket under the client
        QString error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can ask for
        // ports without checking the start again.
        ASSERT_TRUE(m_emulator.start(&error)) << error.toStdString();
    }

    // Still alive and still judging sessions.
    void expectAlive()
    {
        // The client is new and has not logged in, so -500 is the expected verdict on its session.
        // Getting it needs a working request path, which a running process alone would not prove.
        EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
        EXPECT_EQ(client.post("user_getInfo.action").status(), -500);
        EXPECT_TRUE(m_emulator.isRunning());
    }

    // GoogleTest builds a new fixture for each test, so each one starts its own emulator and
    // damage does not carry over to the next.
    EmulatorProcess m_emulator;
};

TEST_F(EmulatorGarbageTest, MalformedFormsAreRefused)
{
    EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    const struct
    {
        const char *name;
        std::string body;
        std::string type;
    } cases[] = {
        {"cut percent escape", "userName=13800000001&password=%4", "application/x-www-form-urlencoded"},
        {"bad percent escape", "userName=%zz", "application/x-www-form-urlencoded"},
        {"not UTF-8", "userName=%ff%fe", "application/x-www-form-urlencoded"},
        {"NUL in a value", "userName=1380%00", "application/x-www-form-urlencoded"},
        {"JSON instead of a form", R"({"userName":"13800000001"})", "application/json"},
        {"empty field name", "=1&=2", "application/x-www-form-urlencoded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = client.postRaw("user_login.action", c.body, c.type);
        // A malformed form is refused inside a normal HTTP 200 reply; the refusal is the -1 in the
        // body's status.
        EXPECT_EQ(reply.httpStatus, 200);
        EXPECT_EQ(reply.status(), -1) << reply.body;
    }
    // The fields run from f0 to f1999 and take 14890 bytes in all, so it is their number that
    // stands out more than the size.
    const auto tooMany = [] {
        std::string body;
        for (int i = 0; i < 2000; ++i)
            body += "f" + std::to_string(i) + "=1&";
        return body;
    }();
    EXPECT_EQ(client.postRaw("user_login.action", tooMany, "application/x-www-form-urlencoded").status(), -1);
    expectAlive();
}

TEST_F(EmulatorGarbageTest, UnknownActionsAndPaths)
{
    EmulatorClient client(m_emulator, QStringLiteral("main"), "/OrbitCampus");
    const auto unknown = client.post("user_doesNotExist.action");
    EXPECT_EQ(unknown.httpStatus, 404);
    EXPECT_EQ(unknown.status(), -1);
    EXPECT_EQ(client.post("../../etc/passwd").httpStatus, 404);
    EXPECT_EQ(client.post("").httpStatus, 404);
    httplib::Client main("127.0.0.1", m_emulator.port(QStringLiteral("main")));
    // Resolved literally, the two parent steps leave both upload and OrbitCampus and would end at
    // /state.db.
    const auto upload = main.Get("/OrbitCampus/upload/../../state.db");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 404);
    expectAlive();
}

TEST_F(EmulatorGarbageTest, BodiesAboveTheLimitAreRefused)
{
    // Sizes above each server's limit are refused (the school server before reading the body).
    const struct
    {
        const char *name;
        const char *port;
        // The first two requests announce 2 MiB and 100 MiB but carry no body, so a 413 must come
        // from the head alone. The push request does send its 102400 bytes.
        std::string request;
    } cases[] = {
        {"live base form", "live",
         "POST /OrbitCast/user_login.action HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: 2097152\r\n\r\n"},
        {"main base upload", "main",
         "POST /OrbitCampus/file_uploadImage.action HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "multipart/form-data; boundary=b\r\nContent-Length: 104857600\r\n\r\n"},
        {"push send", "push",
         "POST /push/send HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 102400\r\n\r\n"
             + std::string(102400, '{')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = exchange(m_emulator.port(QString::fromLatin1(c.port)), c.request, true);
        // "HTTP/1.1 413" is exactly 12 characters. An empty answer gives an empty substr and fails
        // the comparison without throwing.
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
    }
    // A form anyone may post is read and judged up to 64 KiB (the library
    // alone would stop at 8 KB); a longer one needs a session and is refused
    // from its head.
    EmulatorClient live(m_emulator, QStringLiteral("live"), "/OrbitCast");
    // The body is 61440 digits plus 20 other characters, 61460 bytes, just under the 65536 of 64
    // KiB.
    const auto long1 = live.postRaw("user_login.action", "userName=" + std::string(60 * 1024, '1') + "&password=x",
                                    "application/x-www-form-urlencoded");
    EXPECT_EQ(long1.status(), -10);
    const auto tooLong = exchange(m_emulator.port(QStringLiteral("live")),
                                  "POST /OrbitCast/user_login.action HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                  "application/x-www-form-urlencoded\r\nContent-Length: 512000\r\n\r\n",
                                  true);
    EXPECT_EQ(tooLong.substr(0, 12), "HTTP/1.1 413") << tooLong;
    expectAlive();
}

TEST_F(EmulatorGarbageTest, BadJsonAndBadPictures)
{
    httplib::Client push("127.0.0.1", m_emulator.port(QStringLiteral("push")));
    // The cases range from unparsable text to valid JSON of the wrong shape: an array at the top,
    // a missing payload, a payload that is a string, a missing alias. The last one opens many
    // arrays and closes none.
    const char *bodies[] = {"", "not json", "[1,2,3]", R"({"alias":"user2"})", R"({"alias":"user2","payload":"x"})",
                            R"({"payload":{"a":1}})", "{\"alias\":\"user2\",\"payload\":{\"a\":\"\xff\"}}",
                            "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["};
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        const auto result = push.Post("/push/send", body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
    }
    const auto badConnect = push.Get("/push/connect?token=&alias=x");
    ASSERT_TRUE(badConnect);
    EXPECT_EQ(badConnect->status, 400);

    httplib::Client images("127.0.0.1", m_emulator.port(QStringLiteral("image")));
    // A JPEG header claiming a huge picture, and random bytes.
    std::string fakeJpeg("\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 21);
    // The fake header has an explicit length because it contains zero bytes, at which a plain C
    // string would end.
    for (const auto &body : {fakeJpeg, std::string(5000, '\x7f'), std::string()}) {
        const auto result = images.Post("/images/", body, "jpg");
        ASSERT_TRUE(result);
        // The default of true makes the check strict: a reply that is not JSON, or has no boolean
        // "ret", reads as true and fails. Only an explicit false passes.
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
                         .object()
                         .value("ret")
                         .toBool(true));
    }
    const auto wrongType = images.Post("/images/", "abc", "text/plain");
    ASSERT_TRUE(wrongType);
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(wrongType->body)).object().value("ret").toBool(true));

    httplib::Client files("127.0.0.1", m_emulator.port(QStringLiteral("files")));
    const auto noParts = files.Post("/FdfsHttp/fdfs_uploadFile.action", "garbage", "multipart/form-data; boundary=x");
    ASSERT_TRUE(noParts);
    // Any error status is accepted here, including the 5xx range.
    EXPECT_GE(noParts->status, 400);
    expectAlive();
}

TEST_F(EmulatorGarbageTest, RawSocketJunk)
{
    const int port = m_emulator.port(QStringLiteral("main"));
    // The second length is too large for 64 bits, "zz" is not a hexadecimal chunk size, and the
    // last entry is 70000 characters without a line break before its end.
    const std::string junk[] = {
        std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), // a TLS hello
        "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
        "POST /OrbitCampus/user_login.action HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\nx",
        "POST /OrbitCampus/user_login.action HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        std::string(70000, 'A') + "\r\n\r\n",
    };
    // The replies are dropped because no particular answer is required; what counts is that
    // expectAlive() passes afterwards.
    for (const auto &bytes : junk)
        (void)exchange(port, bytes);
    expectAlive();
}

} // namespace
