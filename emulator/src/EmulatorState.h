#pragma once

#include "Database.h"
#include "PasswordGuard.h"
#include "SessionStore.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class Base { Main, Live };

[[nodiscard]] const char *baseName(Base base);     // "main", "live"
[[nodiscard]] const char *basePath(Base base);     // "/OrbitCampus", "/OrbitCast"

// Settings given on the command line (or the environment).
struct EmulatorOptions
{
    std::string dbPath;
    std::string seedDir;
    std::map<std::string, int> ports; // "main", "live", "files", "image", "store", "push", "admin"
    std::string videoSalt;            // signs video uploads and downloads
    std::string fixedSmsCode;         // empty: a random code per send
    int sessionIdleSeconds = 1800;
    int passwordLockSeconds = 900; // after five wrong passwords; the setting password.lockSeconds overrides
    int videoTokenMaxAgeSeconds = 600;
    std::string xmppDir;              // the local XMPP server's folder, for its accounts
};

// A reply forced for the next calls of one action (tests and the demo).
struct Injection
{
    int status = 0;     // a JSON reply with this status, when httpStatus is 0
    int httpStatus = 0; // an HTTP error page instead
    int delayMs = 0;    // with neither: the usual reply, this much later
    int answerDelayMs = 0; // with none of those: carried out at once, answered this much later
    int remaining = 1;
};

// One action the school servers answered, for the request log tests read.
struct ServedRequest
{
    Base base = Base::Main;
    std::string action;
    int status = 0; // "status" of the JSON reply; 0 when it had none
};

class PushGateway;
class LiveRoomService;

// Everything the servers share.
class EmulatorState final
{
public:
    explicit EmulatorState(EmulatorOptions options);

    [[nodiscard]] const EmulatorOptions &options() const { return m_options; }
    [[nodiscard]] Database &db() { return m_db; }
    [[nodiscard]] SessionStore &sessions(Base base) { return base == Base::Main ? m_mainSessions : m_liveSessions; }
    [[nodiscard]] PasswordGuard &passwordGuard() { return m_passwordGuard; }

    void setPort(const std::string &name, int port);
    [[nodiscard]] int port(const std::string &name) const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string origin(const std::string &name) const;
    // What the login reply gives as "imageServerUrl": picture URL = this + digest.
    [[nodiscard]] std::string imageServerUrl() const;
    // Absolute URL of a stored relative path ("upload/x.jpg") on the main base.
    [[nodiscard]] std::string mainFileUrl(const std::string &relativePath) const;

    void inject(Base base, const std::string &action, const Injection &injection);
    [[nodiscard]] std::optional<Injection> takeInjection(Base base, const std::string &action);

    [[nodiscard]] std::string setting(const std::string &key, const std::string &fallback) const;
    [[nodiscard]] std::int64_t settingInt(const std::string &key, std::int64_t fallback) const;
    void setSetting(const std::string &key, const std::string &value);

    // Rights of a role, from the authority table.
    [[nodiscard]] bool hasRight(std::int64_t userId, const std::string &right);

    // The last kRequestLogSize actions served, oldest first.
    static constexpr size_t kRequestLogSize = 1000;
    void logRequest(ServedRequest request);
    [[nodiscard]] std::vector<ServedRequest> requestLog() const;

    void setPushGateway(PushGateway *gateway) { m_push = gateway; }
    [[nodiscard]] PushGateway *pushGateway() const { return m_push; }
    void setLiveRooms(LiveRoomService *rooms) { m_liveRooms = rooms; }
    [[nodiscard]] LiveRoomService *liveRooms() const { return m_liveRooms; }

    std::atomic<bool> stopping{false};

private:
    EmulatorOptions m_options;
    Database m_db;
    SessionStore m_mainSessions;
    SessionStore m_liveSessions;
    PasswordGuard m_passwordGuard;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_ports;
    std::map<std::string, Injection> m_injections;
    PushGateway *m_push = nullptr;
    LiveRoomService *m_liveRooms = nullptr;
    std::deque<ServedRequest> m_requestLog;
};
