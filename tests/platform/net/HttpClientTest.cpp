/*
 * Runs the shared HttpClient against real servers: LocalHttpServer with httplib handlers, a
 * RawServer that answers with fixed bytes, and the emulator in its own process. A typical test
 * registers handlers, starts the server, sends a request whose completion appends to a shared
 * list, and then runs the Qt event loop until that list fills. Handlers run on the server's
 * threads, so what they record for the checks is written and read under m_server.mutex. The client
 * outlives each test, so its cookies are cleared before every test of the fixture.
 */
#include "support/EmulatorProcess.h"
#include "support/LocalHttpServer.h"
#include "support/RawServer.h"

#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using platform::HttpClient;
using platform::HttpPart;
using platform::HttpResponse;

namespace {

class HttpClientTest : public ::testing::Test
{
protected:
    // shared() is one client for the whole program, so a session cookie left by one test would
    // ride on the first request of the next, where the cookie tests expect none.
    void SetUp() override { HttpClient::shared().clearCookies(); }

    // Waits for one completion and checks there is exactly one.
    static std::optional<HttpResponse> waitFor(const std::shared_ptr<QList<HttpResponse>> &responses,
                                               int timeoutMs = 10000)
    {
        // The completion is delivered by the event loop, so the wait has to run it; a plain sleep
        // here would never see the list fill. A timeout gives nullopt, which callers must check
        // before they read the response.
        if (!QTest::qWaitFor([&] { return !responses->isEmpty(); }, timeoutMs))
            return std::nullopt;
        QTest::qWait(50); // a second completion would show up here
        // EXPECT and not ASSERT, because ASSERT can only return from a function without a result.
        // The list cannot be empty here, so first() below is valid either way.
        EXPECT_EQ(responses->size(), 1);
        return responses->first();
    }

    // The callback holds the list by value of its shared pointer, so a completion that comes after
    // the test's scope has ended still appends to a living list.
    static auto collector(const std::shared_ptr<QList<HttpResponse>> &responses)
    {
        return [responses](const HttpResponse &response) { responses->append(response); };
    }

    // GoogleTest builds a new fixture for each test, so each has its own server with no routes.
    // Tests register their handlers before start().
    LocalHttpServer m_server;
};

// Passes the length explicitly, so that bodies with zero bytes in them are compared whole and not
// only up to the first zero.
QByteArray std2qt(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// Needs no server, so it stays outside the fixture: encodeForm is a static function from fields to
// bytes.
TEST(HttpClientFormTest, EncodesEachKeyAndValueAsUtf8PercentText)
{
    // Every byte outside the unreserved characters becomes a percent sign and two upper-case hex
    // digits. 教师 is six bytes in UTF-8, hence six groups. A space is %20 and not a plus, and a
    // real plus is %2B, so a server that reads plus as a space still gets the right text.
    const struct { const char *name; QString value; const char *encoded; } cases[] = {
        {"chinese", QStringLiteral("教师"), "%E6%95%99%E5%B8%88"},
        {"space", QStringLiteral("a b"), "a%20b"},
        {"plus stays data", QStringLiteral("1+1"), "1%2B1"},
        {"ampersand and equals", QStringLiteral("a&b=c"), "a%26b%3Dc"},
        {"percent", QStringLiteral("100%"), "100%25"},
        {"unreserved kept", QStringLiteral("A-z_0.9~"), "A-z_0.9~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpClient::encodeForm({{QStringLiteral("k"), c.value}}),
                  QByteArray("k=") + c.encoded);
    }
    // The pairs come out in key order and not in the order given: b sorts before 名, so b=1 leads.
    // Keys are encoded like values, the number 12 is written as its digits, and true is written as
    // 1.
    EXPECT_EQ(HttpClient::encodeForm({{QStringLiteral("名 字"), 12}, {QStringLiteral("b"), true}}),
              QByteArray("b=1&%E5%90%8D%20%E5%AD%97=12"));
}

TEST_F(HttpClientTest, FormPostArrivesIntactAtTheServer)
{
    std::map<std::string, std::string> received;
    std::string contentType;
    // httplib has already decoded the form into req.params, so the checks below compare the text a
    // server would see, not the encoded bytes.
    m_server.server().Post("/form", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard lock(m_server.mutex);
        for (const auto &[key, value] : req.params)
            received[key] = value;
        contentType = req.get_header_value("Content-Type");
        res.set_content(R"({"status":1})", "application/json");
    });
    ASSERT_TRUE(m_server.start());

    // The reserved value holds the characters that would split the pair, end the body or start an
    // escape if they went out raw. The key 键 shows that names survive as well as values.
    const QVariantMap fields{
        {QStringLiteral("content"), QStringLiteral("今天 放学早 😀")},
        {QStringLiteral("reserved"), QStringLiteral("a+b&c=d%e/?#;")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("键"), QStringLiteral("值")},
    };
    auto responses = std::make_shared<QList<HttpResponse>>();
    HttpClient::shared().postForm(m_server.url(QStringLiteral("/form")), fields, nullptr,
                                  collector(responses));
    const auto response = waitFor(responses);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->error.has_value());
    EXPECT_EQ(response->httpStatus, 200);
    EXPECT_EQ(response->body, QByteArray(R"({"status":1})"));

    const std::lock_guard lock(m_server.mutex);
    // rfind with position 0 can only match at the start, so this tests for a prefix and lets a
    // parameter such as a charset follow the type.
    EXPECT_EQ(contentType.rfind("application/x-www-form-urlencoded", 0), 0u);
    EXPECT_EQ(received["content"], "今天 放学早 😀");
    EXPECT_EQ(received["reserved"], "a+b&c=d%e/?#;");
    EXPECT_EQ(received["empty"], "");
    EXPECT_EQ(received["键"], "值");
    EXPECT_EQ(received.size(), 4u);
}

TEST_F(HttpClientTest, MultipartCarriesFieldsAndFileParts)
{
    std::vector<httplib::MultipartFormData> parts;
    m_server.server().Post("/upload", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard lock(m_server.mutex);
        // httplib keeps the parts in a map by field name; each part also carries its own name,
        // which is how they are told apart below.
        for (const auto &[name, part] : req.files)
            parts.push_back(part);
        res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(m_server.start());

    // As 7 is odd, the low byte of i * 7 runs through all 256 values before it repeats. The file
    // therefore contains zeros, line ends and quotes, and at 200000 bytes it is far larger than
    // one network packet.
    QByteArray binary(200000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    // The four values are name, content, file name and content type. The first two parts have no
    // file name and must arrive as plain fields; the last has a file name but no type, which the
    // client has to fill in.
    const QList<HttpPart> sent = {
        {QStringLiteral("classId"), QByteArray("12"), {}, {}},
        {QStringLiteral("text"), QStringLiteral("作业").toUtf8(), {}, {}},
        {QStringLiteral("file"), binary, QStringLiteral("clip \"1\".mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("cover"), QByteArray("\xff\xd8jpeg"), QStringLiteral("c.jpg"), {}},
    };
    auto responses = std::make_shared<QList<HttpResponse>>();
    qint64 lastDone = -1, lastTotal = -1;
    HttpClient::shared().postMultipart(m_server.url(QStringLiteral("/upload")), sent, nullptr,
                                       collector(responses), [&](qint64 done, qint64 total) {
                                           lastDone = done;
                                           lastTotal = total;
                                       });
    const auto response = waitFor(responses);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->error.has_value());
    // The total counts the whole request body: the other parts, the part headers and the
    // boundaries too, so it is more than the 200000 bytes of the file. The last report has to
    // reach that total.
    EXPECT_GT(lastTotal, binary.size());
    EXPECT_EQ(lastDone, lastTotal);

    const std::lock_guard lock(m_server.mutex);
    ASSERT_EQ(parts.size(), 4u);
    // Indexed by name, so that the checks do not depend on the order in which the server lists the
    // parts.
    std::map<std::string, httplib::MultipartFormData> byName;
    for (const auto &part : parts)
        byName[part.name] = part;
    EXPECT_EQ(byName["classId"].content, "12");
    EXPECT_EQ(byName["classId"].filename, "");
    EXPECT_EQ(byName["text"].content, "作业");
    EXPECT_EQ(std2qt(byName["file"].content), binary);
    EXPECT_EQ(byName["file"].content_type, "video/mp4");
    EXPECT_EQ(byName["file"].filename, "clip %221%22.mp4"); // a quote cannot end the header
    // Sent without a type, so it goes as the general type for binary data.
    EXPECT_EQ(byName["cover"].content_type, "application/octet-stream");
    EXPECT_EQ(byName["cover"].filename, "c.jpg");
}

TEST_F(HttpClientTest, RawBodyGoesWithItsContentType)
{
    std::string body, type;
    m_server.server().Post("/raw", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard lock(m_server.mutex);
        body = req.body;
        type = req.get_header_value("Content-Type");
        res.set_content(R"({"ret":true})", "application/json");
    });
    ASSERT_TRUE(m_server.start());

    // The length is given because the literal has a zero as its fifth byte; without it the array
    // would end after four bytes.
    const QByteArray jpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
    auto responses = std::make_shared<QList<HttpResponse>>();
    HttpClient::shared().postRaw(m_server.url(QStringLiteral("/raw")), jpeg, "image/jpeg", nullptr,
                                 collector(responses));
    const auto response = waitFor(responses);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->error.has_value());
    // Asked for in lower case while the server writes Content-Type: the lookup must not depend on
    // the case of the name.
    EXPECT_EQ(response->header("content-type"), QByteArray("application/json"));
    const std::lock_guard lock(m_server.mutex);
    EXPECT_EQ(std2qt(body), jpeg);
    EXPECT_EQ(type, "image/jpeg");
}

// A status outside 200-299 is a failure, with the server's body still there.
TEST_F(HttpClientTest, StatusOutside2xxIsAnErrorWithTheBody)
{
    // One route answers for every status: the digits in the path become both the status and the
    // end of the body, so /status/404 gives 404 with "body of 404".
    m_server.server().Get(R"(/status/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    ASSERT_TRUE(m_server.start());

    // 204 is the counterexample: it lies within 200-299, so it must come without an error, and its
    // body is not checked because a 204 answer carries none.
    for (const int status : {404, 500, 503, 403, 204}) {
        SCOPED_TRACE(status);
        auto responses = std::make_shared<QList<HttpResponse>>();
        HttpClient::shared().get(m_server.url(QStringLiteral("/status/%1").arg(status)), nullptr,
                                 collector(responses));
        const auto response = waitFor(responses);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->httpStatus, status);
        if (status == 204) {
            EXPECT_FALSE(response->error.has_value());
            continue;
        }
        ASSERT_TRUE(response->error.has_value());
        EXPECT_EQ(response->error->code, HttpClient::kErrorHttpStatus);
        // The status is repeated inside the error, so code that is handed only the error can still
        // tell a 404 from a 503.
        EXPECT_EQ(response->error->userInfo.value(QStringLiteral("httpStatus")).toInt(), status);
        EXPECT_EQ(response->body, QByteArray("body of ") + QByteArray::number(status));
    }
}

TEST_F(HttpClientTest, NoServerIsATransportError)
{
    // Started only to be given a port that is valid and then free again once the server stops, so
    // the connection fails without a fixed port number in the test.
    ASSERT_TRUE(m_server.start());
    const auto url = m_server.url(QStringLiteral("/gone"));
    m_server.stop(); // nothing listens on that port any more

    auto responses = std::make_shared<QList<HttpResponse>>();
    HttpClient::shared().get(url, nullptr, collector(responses));
    const auto response = waitFor(responses);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->error.has_value());
    EXPECT_EQ(response->error->code, HttpClient::kErrorTransport);
    // No status line ever arrived, and 0 tells this apart from an answer the server did give.
    EXPECT_EQ(response->httpStatus, 0);
}

// The server session lives in a cookie: it has to ride along on every later request.
TEST_F(HttpClientTest, CookiesCarryFromOneRequestToTheNext)
{
    std::vector<std::string> cookies;
    m_server.server().Post("/user_login.action", [](const httplib::Request &, httplib::Response &res) {
        // Path and HttpOnly are instructions to the client and are not sent back, so the later
        // request is expected to carry only the name and the value.
        res.set_header("Set-Cookie", "JSESSIONID=abc123; Path=/; HttpOnly");
        res.set_content(R"({"status":1})", "application/json");
    });
    m_server.server().Post("/other.action", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard lock(m_server.mutex);
        cookies.push_back(req.get_header_value("Cookie"));
        res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(m_server.start());

    // Each call makes its own list, because waitFor expects exactly one completion in the list it
    // is given.
    auto post = [&](const QString &path) {
        auto responses = std::make_shared<QList<HttpResponse>>();
        HttpClient::shared().postForm(m_server.url(path), {}, nullptr, collector(responses));
        return waitFor(responses);
    };
    // The order is the test: one request before sign-in, one after it, and one after the cookies
    // are cleared, giving the three entries checked below.
    ASSERT_TRUE(post(QStringLiteral("/other.action")));
    ASSERT_TRUE(post(QStringLiteral("/user_login.action")));
    ASSERT_TRUE(post(QStringLiteral("/other.action")));
    HttpClient::shared().clearCookies(m_server.url(QStringLiteral("/")));
    ASSERT_TRUE(post(QStringLiteral("/other.action")));

    const std::lock_guard lock(m_server.mutex);
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0], "");
    EXPECT_EQ(cookies[1], "JSESSIONID=abc123");
    EXPECT_EQ(cookies[2], ""); // cleared at sign-out
}

// The chat's file service is another party's: the school server's session
// must not reach it, and what it sets must not reach the school server.
TEST_F(HttpClientTest, AServiceOfAnotherPartyNeitherGetsNorSetsTheAppsCookies)
{
    std::vector<std::string> cookies;
    m_server.server().Post("/user_login.action", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "JSESSIONID=abc123; Path=/; HttpOnly");
        res.set_content(R"({"status":1})", "application/json");
    });
    // Records the cookie it was sent and tries to replace the session with one of the same name,
    // so a leak in either direction would show.
    m_server.server().Put("/files/slot", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard lock(m_server.mutex);
        cookies.push_back(req.get_header_value("Cookie"));
        res.set_header("Set-Cookie", "JSESSIONID=theirs; Path=/");
        res.status = 201;
    });
    ASSERT_TRUE(m_server.start());

    // Paths under /files go out as a PUT with raw data, the others as a form POST; withCookies is
    // the setting under test in both.
    auto send = [&](const QString &path, bool withCookies) {
        auto responses = std::make_shared<QList<HttpResponse>>();
        platform::HttpOptions options;
        options.withCookies = withCookies;
        if (path.startsWith(QLatin1String("/files")))
            HttpClient::shared().putRaw(m_server.url(path), "data", "image/jpeg", nullptr, collector(responses), options);
        else
            HttpClient::shared().postForm(m_server.url(path), {}, nullptr, collector(responses), options);
        return waitFor(responses);
    };
    ASSERT_TRUE(send(QStringLiteral("/user_login.action"), true));
    const auto put = send(QStringLiteral("/files/slot"), false);
    ASSERT_TRUE(put);
    EXPECT_FALSE(put->error.has_value());
    EXPECT_EQ(put->httpStatus, 201);
    // Read straight from the client's cookies, before the next request. That one goes with cookies
    // on, so its answer may set "theirs", and this check would no longer hold after it.
    EXPECT_EQ(HttpClient::shared().cookieHeader(m_server.url(QStringLiteral("/x"))), "JSESSIONID=abc123");
    // The same request with cookies allowed shows that the empty header of the first PUT came from
    // the option and not from the path or the method.
    ASSERT_TRUE(send(QStringLiteral("/files/slot"), true));

    const std::lock_guard lock(m_server.mutex);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0], "");
    EXPECT_EQ(cookies[1], "JSESSIONID=abc123"); // the same request with the app's cookies
}

// An event stream is read as its lines arrive, long before it ends; its end
// tells the status with an empty body, and cancelling it ends it once.
TEST_F(HttpClientTest, AStreamIsReadAsItArrivesAndEndsOnce)
{
    // Set by the test and read by a server thread, so it has to be atomic.
    std::atomic<bool> release{false};
    m_server.server().Get("/events", [&](const httplib::Request &, httplib::Response &res) {
        // Not a type the server compresses: a compressor would hold the first line back.
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink &sink) {
            // httplib calls this again and again with the number of bytes sent so far. Offset 0
            // gives the first line at once; the next call, at offset 4, waits for release. The
            // wait ends after 500 rounds of 10 ms, about five seconds, so a failed check cannot
            // hold the server's thread for good.
            if (offset == 0) {
                sink.write("one\n", 4);
                return true;
            }
            // Holds the stream open until the client has read the first line.
            for (int i = 0; i < 500 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sink.write("two\n", 4);
            sink.done();
            return true;
        });
    });
    m_server.server().Get("/refused", [](const httplib::Request &, httplib::Response &res) {
        res.status = 503;
        res.set_content(R"({"result":2})", "application/json");
    });
    ASSERT_TRUE(m_server.start());

    {
        SCOPED_TRACE("read as it arrives");
        auto responses = std::make_shared<QList<HttpResponse>>();
        QByteArray read;
        const auto task = HttpClient::shared().stream(m_server.url(QStringLiteral("/events")), nullptr,
                                                      collector(responses), 1024);
        ASSERT_TRUE(task);
        // Appends, because one line may arrive in several pieces. With the task itself as context,
        // the connection goes away when the task does.
        QObject::connect(task.data(), &QIODevice::readyRead, task.data(), [&] { read += task->readAll(); });
        // Exactly the first line: a client that kept everything until the end would deliver both
        // lines together and never match.
        ASSERT_TRUE(QTest::qWaitFor([&] { return read == "one\n"; }, 5000)) << read.constData();
        // The status is known from the headers while the stream is still open, and the completion
        // must not have run yet.
        EXPECT_EQ(HttpClient::httpStatus(task), 200);
        EXPECT_TRUE(responses->isEmpty());
        release = true;
        const auto response = waitFor(responses);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->error.has_value());
        EXPECT_EQ(response->httpStatus, 200);
        EXPECT_TRUE(response->body.isEmpty());
        EXPECT_EQ(read, "one\ntwo\n");
    }
    {
        SCOPED_TRACE("a refusal stays readable at the end");
        auto responses = std::make_shared<QList<HttpResponse>>();
        // The completion needs the handle that stream() returns only after the completion was
        // passed to it. Both share this holder, which the assignment fills before the event loop
        // delivers the answer.
        auto task = std::make_shared<HttpClient::Task>();
        QByteArray refusal;
        *task = HttpClient::shared().stream(m_server.url(QStringLiteral("/refused")), nullptr,
                                            [responses, task, &refusal](const HttpResponse &response) {
                                                // A stream's completion has no body to hand over, so
                                                // what the server said is read from the task itself,
                                                // which must still be readable at this moment.
                                                refusal = (*task)->readAll();
                                                responses->append(response);
                                            });
        const auto response = waitFor(responses);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->httpStatus, 503);
        EXPECT_EQ(refusal, R"({"result":2})");
    }
    {
        SCOPED_TRACE("cancel");
        // Has to be false again before the request, or the handler would finish the stream by
        // itself and there would be nothing left to cancel.
        release = false;
        auto responses = std::make_shared<QList<HttpResponse>>();
        const auto task = HttpClient::shared().stream(m_server.url(QStringLiteral("/events")), nullptr,
                                                      collector(responses));
        // Waits for the headers, so that the cancel meets a stream already under way and not a
        // request that has yet to be answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return HttpClient::httpStatus(task) == 200; }, 5000));
        HttpClient::cancel(task);
        // Checked without running the event loop in between, which is what proves that cancel()
        // calls the completion before it returns. It is an ASSERT because the next line reads the
        // first entry.
        ASSERT_EQ(responses->size(), 1); // from inside cancel()
        EXPECT_EQ(responses->first().error->code, HttpClient::kErrorCancelled);
        // Lets the handler out of its wait; the short wait after it would show a second completion
        // caused by the cancelled stream.
        release = true;
        QTest::qWait(50);
        EXPECT_EQ(responses->size(), 1);
    }
}

TEST_F(HttpClientTest, GetSendsTheRangeHeader)
{
    std::string range;
    m_server.server().Get("/r", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard lock(m_server.mutex);
        range = req.get_header_value("Range");
        res.set_content("0123456789", "application/octet-stream");
    });
    ASSERT_TRUE(m_server.start());
    auto responses = std::make_shared<QList<HttpResponse>>();
    // The 4 is the offset to start from and becomes the open range "bytes=4-". The handler offers
    // all ten digits and httplib cuts them to the range, hence 206 and the six digits from 4 to 9.
    HttpClient::shared().get(m_server.url(QStringLiteral("/r")), nullptr, collector(responses), {}, 4);
    const auto response = waitFor(responses);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->httpStatus, 206);
    EXPECT_EQ(response->body, QByteArray("456789"));
    const std::lock_guard lock(m_server.mutex);
    EXPECT_EQ(range, "bytes=4-");
}

// A partial file is completed with a ranged request; a server that ignores
// the range (200) makes the file start again rather than duplicate bytes.
TEST_F(HttpClientTest, DownloadResumesAPartialFile)
{
    // The letters repeat every 26 bytes, and neither 1000 nor 100000 is a multiple of 26 (they
    // leave 12 and 4). A file joined at the wrong place therefore differs from the original and
    // does not match by chance.
    std::string content(300000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    std::vector<std::string> ranges;
    // Makes one handler for each kind of server. honourRange is captured by value because the
    // handler is used long after this call has returned; the rest refers to the test's own
    // variables.
    const auto serve = [&](bool honourRange) {
        return [&, honourRange](const httplib::Request &req, httplib::Response &res) {
            {
                // The lock covers only the record, not the sending of the content.
                const std::lock_guard lock(m_server.mutex);
                ranges.push_back(req.get_header_value("Range"));
            }
            if (!honourRange) {
                // Chunked, so the library does not cut the range out itself.
                res.status = 200;
                // Sends pieces of at most 65536 bytes from the offset on: four full ones make
                // 262144, the fifth has the remaining 37856, and the next call finds nothing left
                // and ends the body.
                res.set_chunked_content_provider("video/mp4", [&](size_t offset, httplib::DataSink &sink) {
                    if (offset < content.size())
                        sink.write(content.data() + offset, std::min<size_t>(65536, content.size() - offset));
                    else
                        sink.done();
                    return true;
                });
                return;
            }
            res.set_content(content, "video/mp4"); // the library answers ranges itself
        };
    };
    m_server.server().Get("/video.mp4", serve(true));
    m_server.server().Get("/norange.mp4", serve(false));
    ASSERT_TRUE(m_server.start());

    const auto expected = std2qt(content);
    // The last column is the Range header the client must send; a fresh file sends none. The whole
    // file asks from 300000 although its last byte is 299999, and this must still end without an
    // error and with the file unchanged.
    const struct { const char *name; const char *path; int already; const char *range; } cases[] = {
        {"fresh file", "/video.mp4", 0, ""},
        {"half there", "/video.mp4", 100000, "bytes=100000-"},
        {"server ignores range", "/norange.mp4", 1000, "bytes=1000-"},
        {"already whole", "/video.mp4", int(content.size()), "bytes=300000-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("video.mp4"));
        // All cases use the same path, so what the case before has left would count as a partial
        // file here.
        QFile::remove(file);
        // The partial file lives in this block so that it is closed, and its bytes are written
        // out, before the download looks at its size.
        if (c.already > 0) {
            QFile partial(file);
            ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
            partial.write(expected.left(c.already));
        }
        {
            const std::lock_guard lock(m_server.mutex);
            ranges.clear();
        }
        auto responses = std::make_shared<QList<HttpResponse>>();
        qint64 lastDone = 0, lastTotal = 0;
        HttpClient::shared().download(m_server.url(QString::fromLatin1(c.path)), file, nullptr,
                                      collector(responses), [&](qint64 done, qint64 total) {
                                          lastDone = done;
                                          lastTotal = total;
                                      });
        const auto response = waitFor(responses);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->error.has_value()) << response->error->domain.toStdString();
        QFile result(file);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        // Compared as a plain truth value, so a mismatch does not print 300000 bytes.
        EXPECT_TRUE(result.readAll() == expected);
        // Progress counts the bytes already in the file: "half there" ends at 300000 of 300000
        // though only 200000 travel. A file that is already whole has nothing to transfer, so its
        // progress is not checked.
        if (c.already < int(content.size())) {
            EXPECT_EQ(lastDone, expected.size());
            EXPECT_EQ(lastTotal, expected.size());
        }
        const std::lock_guard lock(m_server.mutex);
        // One request in every case: when the server ignores the range, the client uses the full
        // answer it is already getting and does not ask again.
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0], c.range);
    }
}

TEST_F(HttpClientTest, ABodyCutShortIsAnErrorEvenWhenTheAppWasBusy)
{
    // Every answer declares 200000 bytes, sends half of them and the close
    // in one go.
    // Qt may ask again on a new connection after a close, so every
    // connection is answered.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nContent-Type: video/mp4\r\n\r\n"
                         + std::string(100000, 'x'),
                     RawServer::kEveryConnection);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/cut.mp4").arg(server.port()));
    const auto file = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("cut.mp4"));

    // A main thread held up while the answer arrives lets Qt take the body
    // and the close together, which it can end as a success: a few rounds so
    // that case is sure to be among them.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // A body written to a file and one kept in memory are both tried, and each has to notice
        // the missing half.
        for (const bool toFile : {true, false}) {
            SCOPED_TRACE(toFile ? "download" : "get");
            // A file left by the round before would turn the download into a resumed one with a
            // range.
            QFile::remove(file);
            auto responses = std::make_shared<QList<HttpResponse>>();
            if (toFile)
                HttpClient::shared().download(url, file, nullptr, collector(responses));
            else
                HttpClient::shared().get(url, nullptr, collector(responses));
            // A real sleep and not qWait: the event loop must stand still while the answer and the
            // close gather on the socket, so that Qt meets both at once when waitFor runs it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto response = waitFor(responses);
            ASSERT_TRUE(response);
            ASSERT_TRUE(response->error.has_value());
            // The status line said 200, so only the declared length shows that 100000 bytes are
            // missing.
            EXPECT_EQ(response->error->code, HttpClient::kErrorTransport);
        }
    }
}

TEST_F(HttpClientTest, DownloadErrorLeavesThePartialFileAlone)
{
    m_server.server().Get("/missing.mp4", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        // Chunked, so the library does not apply the request's range to the error page.
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
            if (offset == 0)
                sink.write("not here", 8);
            else
                sink.done();
            return true;
        });
    });
    ASSERT_TRUE(m_server.start());
    const auto file = QDir(platform::Sandbox::tmp()).filePath(QStringLiteral("partial.mp4"));
    {
        // Closed at the end of this block, so the five bytes are on disk before the download
        // starts.
        QFile partial(file);
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write("12345");
    }
    auto responses = std::make_shared<QList<HttpResponse>>();
    HttpClient::shared().download(m_server.url(QStringLiteral("/missing.mp4")), file, nullptr,
                                  collector(responses));
    const auto response = waitFor(responses);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->error.has_value());
    EXPECT_EQ(response->error->code, HttpClient::kErrorHttpStatus);
    // The error page goes into the response. Had it been written as file data, the file would read
    // "12345not here" or lose its first five bytes.
    EXPECT_EQ(response->body, QByteArray("not here"));
    QFile partial(file);
    ASSERT_TRUE(partial.open(QIODevice::ReadOnly));
    EXPECT_EQ(partial.readAll(), QByteArray("12345"));
}

TEST_F(HttpClientTest, TimeoutCancelAndAGoneContext)
{
    m_server.server().Get("/slow", [](const httplib::Request &, httplib::Response &res) {
        // Far longer than the 150 ms timeout below and far shorter than waitFor's ten seconds, so
        // each case ends for its own reason.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.set_content("late", "text/plain");
    });
    ASSERT_TRUE(m_server.start());
    const auto url = m_server.url(QStringLiteral("/slow"));

    {
        SCOPED_TRACE("timeout");
        auto responses = std::make_shared<QList<HttpResponse>>();
        platform::HttpOptions options;
        options.timeoutMs = 150;
        HttpClient::shared().get(url, nullptr, collector(responses), {}, std::nullopt, options);
        const auto response = waitFor(responses);
        ASSERT_TRUE(response);
        ASSERT_TRUE(response->error.has_value());
        EXPECT_EQ(response->error->code, HttpClient::kErrorTimeout);
    }
    {
        SCOPED_TRACE("cancel");
        auto responses = std::make_shared<QList<HttpResponse>>();
        const auto task = HttpClient::shared().get(url, nullptr, collector(responses));
        // Cancelled before the event loop has run again, so the request is stopped before any
        // answer could be handled.
        HttpClient::cancel(task);
        const auto response = waitFor(responses);
        ASSERT_TRUE(response);
        ASSERT_TRUE(response->error.has_value());
        EXPECT_EQ(response->error->code, HttpClient::kErrorCancelled);
        HttpClient::cancel(task); // a second cancel of a finished task does nothing
    }
    {
        SCOPED_TRACE("context gone");
        auto responses = std::make_shared<QList<HttpResponse>>();
        auto screen = std::make_unique<QObject>();
        const auto task = HttpClient::shared().get(url, screen.get(), collector(responses));
        // The context goes away while the request is running. The request has to end and its
        // completion must not be called, since a real one could reach into the object that is
        // gone.
        screen.reset();
        // The handle turns null once the request's object is deleted, so this shows the request
        // was dropped and not merely left without a listener.
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isNull(); }, 5000)); // the request ended
        QTest::qWait(50);
        EXPECT_TRUE(responses->isEmpty());
    }
}

TEST_F(HttpClientTest, AReplyLongerThanItsKindsLimitEndsWithAnError)
{
    // 64 MiB, with its length told and without (chunked); nothing the client may keep.
    constexpr size_t kHuge = 64u * 1024 * 1024;
    static const std::string block(64 * 1024, 'x'); // outlives the server's threads
    m_server.server().Get("/told", [](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(kHuge, "application/json", [](size_t offset, size_t length, httplib::DataSink &sink) {
            // Gives at most one block per call and never more than was asked for or is left, which
            // makes 1024 writes of 64 KiB in full. write() returns false when the client has gone,
            // and this ends the sending.
            return sink.write(block.data(), std::min({length, block.size(), kHuge - offset}));
        });
    });
    m_server.server().Get("/chunked", [](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink &sink) {
            if (offset >= kHuge)
                sink.done();
            else
                sink.write(block.data(), block.size());
            return true;
        });
    });
    m_server.route(QStringLiteral("/small"), "application/json", QByteArray(1024, 'y'));
    ASSERT_TRUE(m_server.start());

    for (const char *path : {"/told", "/chunked"}) {
        SCOPED_TRACE(path);
        auto responses = std::make_shared<QList<HttpResponse>>();
        // With /told the declared length already exceeds these 8 MiB; with /chunked the excess
        // shows only as the bytes come in. Both must end with the same error and leave no part of
        // the body.
        platform::HttpOptions jsonLimit;
        jsonLimit.maxBodyBytes = 8 * 1024 * 1024;
        HttpClient::shared().get(m_server.url(QString::fromLatin1(path)), nullptr, collector(responses), {},
                                 std::nullopt, jsonLimit);
        const auto response = waitFor(responses, 30000);
        ASSERT_TRUE(response);
        ASSERT_TRUE(response->error.has_value());
        EXPECT_EQ(response->error->code, HttpClient::kErrorTooLarge);
        EXPECT_TRUE(response->body.isEmpty());
    }

    // A caller's own limit holds both ways: under it the reply is whole, a file download past it ends.
    auto responses = std::make_shared<QList<HttpResponse>>();
    platform::HttpOptions tight;
    tight.maxBodyBytes = 512;
    HttpClient::shared().get(m_server.url(QStringLiteral("/small")), nullptr, collector(responses), {}, std::nullopt, tight);
    auto response = waitFor(responses);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->error.has_value());
    EXPECT_EQ(response->error->code, HttpClient::kErrorTooLarge);

    // Emptied before each reuse, because waitFor would otherwise return the old response at once.
    // The same 1024 bytes that failed under a limit of 512 now pass under the default one.
    responses->clear();
    HttpClient::shared().get(m_server.url(QStringLiteral("/small")), nullptr, collector(responses));
    response = waitFor(responses);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->error.has_value());
    EXPECT_EQ(response->body.size(), 1024);

    QTemporaryDir folder;
    responses->clear();
    platform::HttpOptions fileLimit;
    fileLimit.maxBodyBytes = 1024 * 1024;
    // The length is not told in advance, so the 1 MiB limit on the file can only be noticed while
    // the body is being written.
    HttpClient::shared().download(m_server.url(QStringLiteral("/chunked")), folder.filePath(QStringLiteral("f")), nullptr,
                                  collector(responses), {}, fileLimit);
    response = waitFor(responses, 30000);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->error.has_value());
    EXPECT_EQ(response->error->code, HttpClient::kErrorTooLarge);
}

// The default limit for replies kept in memory, at its own size, against the
// emulator: a byte under is read whole, a byte over ends with kErrorTooLarge,
// told in advance or found on the way (chunked).
TEST_F(HttpClientTest, TheDefaultLimitHoldsAtItsOwnSizeAgainstTheEmulator)
{
    EmulatorProcess emulator;
    QString error;
    ASSERT_TRUE(emulator.start(&error)) << error.toStdString();
    // Taken from the client's own constant, so the sizes below move with it.
    constexpr qint64 kLimit = platform::HttpOptions::kDefaultMaxBodyBytes;
    // The limit is inclusive: a body of exactly kLimit bytes is read whole, and one byte more is
    // refused.
    const struct
    {
        const char *name;
        qint64 size;
        bool chunked;
    } cases[] = {
        {"just under, told", kLimit - 1, false},
        {"exactly the limit, told", kLimit, false},
        {"just over, told", kLimit + 1, false},
        {"just under, chunked", kLimit - 1, true},
        {"just over, chunked", kLimit + 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The emulator is asked for a body of the given size, with its length declared or in
        // chunks, on the port it reports for its admin service.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/admin/bytes?size=%2&chunked=%3")
                           .arg(emulator.port(QStringLiteral("admin")))
                           .arg(c.size)
                           .arg(c.chunked ? 1 : 0));
        auto responses = std::make_shared<QList<HttpResponse>>();
        HttpClient::shared().get(url, nullptr, collector(responses));
        const auto response = waitFor(responses, 60000);
        ASSERT_TRUE(response);
        if (c.size <= kLimit) {
            ASSERT_FALSE(response->error.has_value()) << response->error->domain.toStdString() << " "
                                                      << response->error->code;
            EXPECT_EQ(response->body.size(), c.size);
        } else {
            ASSERT_TRUE(response->error.has_value());
            EXPECT_EQ(response->error->code, HttpClient::kErrorTooLarge) << response->error->domain.toStdString();
            // Nothing of the refused body is handed over, so a caller cannot take a cut reply for
            // a whole one.
            EXPECT_TRUE(response->body.isEmpty());
        }
    }
}
