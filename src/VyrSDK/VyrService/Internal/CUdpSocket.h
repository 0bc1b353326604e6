#pragma once

#include <cstdint>
#include <string>

// Receiving side of a UDP socket the dispatcher could serve. Nothing in the
// app opens one today; it is kept small and bounded.
class CUdpSocket final
{
public:
    CUdpSocket() = default;
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket &) = delete;
    CUdpSocket &operator=(const CUdpSocket &) = delete;

    // Binds `host` (an address literal, e.g. "127.0.0.1" or "::1") and
    // `port` (0 = a free one).
    [[nodiscard]] bool Open(const std::string &host, int port);
    // One datagram: bytes read, -2 for bad arguments, -1 when not open, 0 or
    // less as the system gives it. The sender's address text and port are
    // stored when asked for.
    int Receive(void *buffer, int size, std::string *remoteAddress, uint32_t *remotePort, int timeoutSeconds);
    void Close();
    [[nodiscard]] bool IsClosed() const { return !m_initialised; }
    [[nodiscard]] int GetSocket() const { return m_socket; }
    [[nodiscard]] int GetPort() const { return m_port; }
    [[nodiscard]] bool IsIPv4() const { return m_ipv4; }

private:
    int m_socket = -1;
    bool m_initialised = false;
    int m_port = -1;
    bool m_ipv4 = true;
};
