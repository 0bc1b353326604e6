#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct H264Clip;
namespace Json {
class Value;
}
namespace http {
struct Response;
}

// The camera cloud on loopback, for tests, benchmarks and the demo:
// discovery over HTTP, the framed JSON control link over TCP and a relay
// that streams an H.264 clip, looped, in the relay's framing.
class CameraCloudEmulator final
{
public:
    // The account of the demo camera cloud (name and password alike).
    static constexpr const char *kDemoAccount = "orbit_campus_camera_cloud_account";

    struct Options
    {
        std::string host = "127.0.0.1";
        int discoveryPort = 0; // 0 = a free port
        int controlPort = 0;
        int relayPort = 0;
        std::string userName = kDemoAccount;
        std::string password = kDemoAccount;
        std::string relayPassword = "zqj";
        std::string clipPath; // empty = the clip built with the project
        int streamWidth = 0; // announced picture size; 0 = the built clip's
        int streamHeight = 0;
        int frameRate = 15;
        bool realtime = true; // false streams as fast as the link takes it
    };

    // Defaults, with the account and relay password of ORBIT_CAMERA_ACCOUNT and
    // ORBIT_CAMERA_RELAY_PASSWORD when set (the app reads the same variables).
    [[nodiscard]] static Options optionsFromEnvironment();

    CameraCloudEmulator();
    explicit CameraCloudEmulator(Options options);
    ~CameraCloudEmulator();
    CameraCloudEmulator(const CameraCloudEmulator &) = delete;
    CameraCloudEmulator &operator=(const CameraCloudEmulator &) = delete;

    [[nodiscard]] bool start(std::string *error = nullptr);
    void stop();

    [[nodiscard]] int discoveryPort() const { return m_discoveryPort; }
    [[nodiscard]] int controlPort() const { return m_controlPort; }
    [[nodiscard]] int relayPort() const { return m_relayPort; }
    [[nodiscard]] const Options &options() const { return m_options; }
    [[nodiscard]] static std::string defaultClipPath();

    // Test controls.
    void dropControlLinks(); // the server closes every control connection
    void dropRelayLinks();
    void pushTipNotice(int tipId, const std::string &title, const std::string &content);
    void pushRelayNotice(int status, const std::string &ip, int port);
    // The next `count` replies of `msgType` wait `delayMs` first.
    void delayReplies(int msgType, int delayMs, int count = 1);
    // The next `count` requests of `msgType` get no reply at all.
    void ignoreRequests(int msgType, int count = 1);
    // The discovery service answers this status and body instead.
    void overrideDiscovery(int status, const std::string &body);
    // How the discovery service sends its answer: in one piece with a
    // length, in HTTP chunks, or with a length in pieces 300 ms apart.
    enum class Delivery { Whole, Chunked, Slow };
    void setDiscoveryDelivery(Delivery delivery);

    // What the emulator has seen.
    [[nodiscard]] int loginCount() const { return m_logins; }
    [[nodiscard]] int failedLoginCount() const { return m_failedLogins; }
    [[nodiscard]] int heartbeatCount() const { return m_heartbeats; }
    [[nodiscard]] int videoHeartbeatCount() const { return m_videoHeartbeats; }
    [[nodiscard]] int playRequestCount() const { return m_playRequests; }
    [[nodiscard]] int activeStreams() const { return m_activeStreams; }
    [[nodiscard]] int discoveryCount() const { return m_discoveries; }
    [[nodiscard]] std::string lastDiscoveryUser() const;
    // Whole request envelope (UTF-8 JSON) of the last request of `msgType`.
    [[nodiscard]] std::string lastRequest(int msgType) const;
    [[nodiscard]] std::string lastPlayedCamera() const;

private:
    struct Impl;
    void controlConnection(int fd);
    void relayConnection(int fd);
    void acceptLoop(int listenFd, bool relay);
    void deliverDiscovery(http::Response &res, const std::string &body);
    std::string handleRequest(int fd, int msgType, const std::string &json, bool &loggedIn);
    void sendControl(int fd, const std::string &utf8Json, bool gb18030 = true);
    void pushToControlLinks(const Json::Value &message);
    void track(std::thread thread);
    void addConnection(int fd, bool relay);
    void removeConnection(int fd);

    Options m_options;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<H264Clip> m_clip;
    int m_discoveryPort = 0;
    int m_controlPort = 0;
    int m_relayPort = 0;
    std::atomic<bool> m_running {false};
    std::atomic<int> m_logins {0};
    std::atomic<int> m_failedLogins {0};
    std::atomic<int> m_heartbeats {0};
    std::atomic<int> m_videoHeartbeats {0};
    std::atomic<int> m_playRequests {0};
    std::atomic<int> m_activeStreams {0};
    std::atomic<int> m_discoveries {0};
    std::atomic<int> m_nextDiscussId {500};
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_lastRequests;
    std::map<int, std::pair<int, int>> m_delays; // msgType -> (delay, count)
    std::map<int, int> m_ignored; // msgType -> requests left to ignore
    std::optional<std::pair<int, std::string>> m_discoveryOverride;
    std::atomic<Delivery> m_discoveryDelivery {Delivery::Whole};
    std::string m_lastDiscoveryUser;
    std::string m_lastPlayedCamera;
    std::map<int, bool> m_connections; // fd -> is relay
    std::map<int, std::mutex> m_sendLocks;
    std::vector<std::thread> m_threads;
};
