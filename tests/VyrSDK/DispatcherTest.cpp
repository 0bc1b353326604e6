// Frames handled on a thread of their own: every frame reaches the router,
// every thread is joined, and teardown waits for busy threads instead of
// freeing what they still use.
#include "VyrSDK/VyrService/Internal/CClientList.h"
#include "VyrSDK/VyrService/Internal/CReceiveDispatcher.h"
#include "VyrSDK/VyrService/Internal/CTcpClient.h"
#include "VyrSDK/VyrService/Internal/IProcessMsg.h"
#include "VyrSDK/VyrService/Internal/SMsgProcess.h"
#include "VyrSDK/VyrService/Internal/SocketReceive.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The length field counts the flag byte, the payload and the closing zero, but not its own four
// bytes. The 19-character payload {"msgType":1,"n":1} therefore declares 21, low byte first, and
// makes a frame of 25 bytes.
std::string controlFrame(const std::string &payload)
{
    const auto n = uint32_t(payload.size() + 2);
    std::string frame {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char((n >> 24) & 0xff)};
    return frame + '\0' + payload + '\0';
}

// What the router saw, shared by the routers the dispatcher makes.
struct Seen
{
    std::mutex mutex;
    std::multiset<std::string> frames;
    int running = 0;
    int stoppedEarly = 0;
    bool holdUntilStop = false;
};

class OwnThreadRouter final : public IProcessMsg
{
public:
    // The state is shared rather than owned, because the factory can make several routers and the
    // test reads the counts after they have run.
    explicit OwnThreadRouter(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}

    int GetProcessMode(SMsgProcess *) override { return 2; }

    // Runs on the message's own thread, so Seen is only touched under its mutex. The lock is
    // released before the wait; otherwise a second message could not enter and the test could not
    // see both running.
    bool ProcessOneMsg(SMsgProcess *message) override
    {
        bool hold = false;
        {
            std::lock_guard lock(m_seen->mutex);
            ++m_seen->running;
            hold = m_seen->holdUntilStop;
        }
        // The wait ends after 500 rounds of 10 ms, about five seconds, so a missing stop shows up
        // as a failed count instead of a hung test.
        for (int i = 0; hold && i < 500 && !message->stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(m_seen->mutex);
        --m_seen->running;
        if (message->stop)
            ++m_seen->stoppedEarly;
        m_seen->frames.insert(message->frame);
        return true;
    }

private:
    std::shared_ptr<Seen> m_seen;
};

// A loopback peer that writes raw bytes to the client it accepted.
class Peer
{
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one
    // it was.
    Peer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_listen, 1);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Peer()
    {
        if (m_peer >= 0)
            close(m_peer);
        close(m_listen);
    }

    [[nodiscard]] int port() const { return m_port; }
    // Blocks until a client has connected, so it has to come after the client's Open. The listen
    // backlog completes that connection, which lets one thread play both sides.
    void accept() { m_peer = ::accept(m_listen, nullptr, nullptr); }
    void write(const std::string &bytes) { ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }

private:
    int m_listen = -1;
    int m_peer = -1;
    int m_port = 0;
};

class ReceiveDispatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda holds its own reference to Seen and not the fixture, since the dispatcher is
        // a singleton that outlives each test.
        dispatcher().SetRouterFactory([seen = m_seen] { return std::make_unique<OwnThreadRouter>(seen); });
        dispatcher().Start();
        ASSERT_TRUE(m_tcp.Open("127.0.0.1", m_peer.port(), 5));
        m_peer.accept();
        m_record = new SocketReceive(&m_tcp, false);
        CClientList::Instance().AddClient(m_record); // the list owns it
        ASSERT_SOON(m_record->started, 3000);
    }

    void TearDown() override
    {
        // The dispatcher stops before the socket closes, because the record works on m_tcp. One
        // test has already called Stop by now, so a second call must be harmless. Clearing the
        // factory drops its reference to Seen.
        dispatcher().Stop();
        dispatcher().SetRouterFactory(nullptr);
        m_tcp.Close();
    }

    static CReceiveDispatcher &dispatcher() { return CReceiveDispatcher::Instance(); }

    // Takes the mutex itself, so it must not be called while the caller holds it.
    [[nodiscard]] size_t framesSeen()
    {
        std::lock_guard lock(m_seen->mutex);
        return m_seen->frames.size();
    }

    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
    Peer m_peer;
    CTcpClient m_tcp;
    SocketReceive *m_record = nullptr;
};

} // namespace

TEST_F(ReceiveDispatcherTest, OwnThreadModeDeliversEveryFrameAndJoinsItsThreads)
{
    const std::string a = controlFrame(R"({"msgType":1,"n":1})");
    const std::string b = controlFrame(R"({"msgType":1,"n":2})");
    const std::string c = controlFrame(R"({"msgType":1,"n":3})");
    const std::string split = controlFrame(R"({"msgType":1,"n":4,"pad":"split over three writes"})");
    m_peer.write(a + b + c);
    // Three bytes do not even fill the length field, so the count must stay at three until the
    // rest arrives.
    m_peer.write(split.substr(0, 3));
    ASSERT_SOON(framesSeen() == 3, 3000);
    m_peer.write(split.substr(3, 10));
    m_peer.write(split.substr(13));
    ASSERT_SOON(framesSeen() == 4, 3000);
    {
        std::lock_guard lock(m_seen->mutex);
        // Compared as a multiset, because frames on separate threads may finish in any order.
        EXPECT_EQ(m_seen->frames, (std::multiset<std::string> {a, b, c, split}));
        EXPECT_EQ(m_seen->stoppedEarly, 0);
    }
    // The service pass joins and frees the threads that have ended.
    EXPECT_SOON(m_record->MsgProcessCount() == 0, 3000);
}

TEST_F(ReceiveDispatcherTest, TeardownStopsAndJoinsBusyMessageThreads)
{
    m_seen->holdUntilStop = true;
    m_peer.write(controlFrame(R"({"msgType":1,"n":1})") + controlFrame(R"({"msgType":1,"n":2})"));
    ASSERT_SOON(m_record->MsgProcessCount() == 2, 3000);
    // A message can be counted before its thread has entered ProcessOneMsg, so the test also waits
    // until both are inside the router.
    ASSERT_SOON(([this] { std::lock_guard lock(m_seen->mutex); return m_seen->running == 2; }()), 3000);

    // Stop must tell both threads to end and wait for them before the
    // messages are freed (a sanitizer build catches the use after free).
    dispatcher().Stop();
    std::lock_guard lock(m_seen->mutex);
    EXPECT_EQ(m_seen->running, 0);
    // Two early stops show that both threads left because they were told to, not because their
    // five seconds ran out.
    EXPECT_EQ(m_seen->stoppedEarly, 2);
    EXPECT_EQ(m_seen->frames.size(), 2u);
}
