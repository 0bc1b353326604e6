/*
 * Holds one process-wide object, created on first use, whose setters and getters take m_mutex and
 * so can be called from several threads. The text getters return copies, which stay valid after
 * the lock is released.
 */
#include "VyrSDK/VyrService/Internal/VyrLinkDefaults.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

VyrLinkDefaults &VyrLinkDefaults::Instance()
{
    static VyrLinkDefaults defaults;
    return defaults;
}

VyrLinkDefaults::VyrLinkDefaults() : m_seed(GetTickMs() % 999999999u) {}

void VyrLinkDefaults::SetRelay(const std::string &host, int32_t port)
{
    std::lock_guard lock(m_mutex);
    m_relayHost = host;
    m_relayPort = std::to_string(port);
    // Set under the same lock as host and port, so a reader that sees true finds both filled.
    m_relayReady = true;
}

void VyrLinkDefaults::StampRealm3(uint32_t now)
{
    std::lock_guard lock(m_mutex);
    m_realm3Stamp = now;
}

void VyrLinkDefaults::StampRealm1(uint32_t now)
{
    std::lock_guard lock(m_mutex);
    m_realm1Stamp = now;
}

std::string VyrLinkDefaults::RelayHost()
{
    std::lock_guard lock(m_mutex);
    return m_relayHost;
}

std::string VyrLinkDefaults::RelayPort()
{
    std::lock_guard lock(m_mutex);
    return m_relayPort;
}

bool VyrLinkDefaults::RelayReady()
{
    std::lock_guard lock(m_mutex);
    return m_relayReady;
}
