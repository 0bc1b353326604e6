#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Link state the reply router records (relay notices, arrival stamps).
// Nothing reads it back; it only gives those writes a harmless home.
class VyrLinkDefaults final
{
public:
    [[nodiscard]] static VyrLinkDefaults &Instance();

    void SetRelay(const std::string &host, int32_t port);
    void StampRealm3(uint32_t now);
    void StampRealm1(uint32_t now);

    [[nodiscard]] std::string RelayHost();
    [[nodiscard]] std::string RelayPort();
    [[nodiscard]] bool RelayReady();

private:
    VyrLinkDefaults();

    std::mutex m_mutex;
    uint32_t m_seed = 0;
    std::string m_path = "/MasterController/LogicalServices";
    std::string m_server;
    std::string m_text1 = "15000";
    std::string m_text2 = "32";
    std::string m_relayHost;
    std::string m_relayPort;
    bool m_relayReady = false;
    bool m_flag2 = false;
    bool m_flag3 = false;
    uint32_t m_realm3Stamp = 0;
    uint32_t m_realm1Stamp = 0;
    uint32_t m_value3 = 0;
};
