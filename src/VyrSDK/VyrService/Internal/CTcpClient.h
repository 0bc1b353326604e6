#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

// TCP connection of the camera SDK with bounded connect, send and receive
// times. One thread may send while another receives; Close from a third
// wakes both, and the descriptor is only released once neither uses it, so a
// reused descriptor number is never read by mistake.
class CTcpClient final
{
public:
    CTcpClient() = default;
    ~CTcpClient();
    CTcpClient(const CTcpClient &) = delete;
    CTcpClient &operator=(const CTcpClient &) = delete;

    using Deadline = std::chrono::steady_clock::time_point;
    // How a read by a deadline ended when it gave no bytes.
    enum class ReceiveEnd { Data, Closed, TimedOut, Failed };

    // Tries every address of `host` (IPv4 and IPv6) until one connects
    // within `timeoutSeconds`. A failure leaves the client closed.
    [[nodiscard]] bool Open(const std::string &host, int port, int timeoutSeconds);
    // The same, every address within one deadline.
    [[nodiscard]] bool OpenBy(const std::string &host, int port, Deadline deadline);
    // Bytes sent by the deadline (some, not necessarily all), or -1.
    int SendBy(const void *data, int length, Deadline deadline);
    // Bytes read by the deadline, or -1 with `end` telling an orderly close
    // of the peer from a time-out or an error (a reset among them).
    int ReceiveBy(void *buffer, int size, Deadline deadline, ReceiveEnd &end);
    bool Close();
    // Opens first when closed and a host and port are given; -1 on failure.
    int Send(const void *data, int length, const char *host, int port, int timeoutSeconds);
    // Bytes read, or -1 on time-out, error or a closed peer.
    // With a non-zero `generation`, reads only from that connection (see
    // Generation), so a reader of an old connection never reads a new one.
    int Receive(void *buffer, int size, int timeoutSeconds, uint64_t generation = 0);
    [[nodiscard]] bool IsWritable();
    [[nodiscard]] bool IsReadable();
    // True when the peer has closed (or no socket is open). A pending byte is
    // taken and handed back through `byte` with `gotByte` set.
    [[nodiscard]] bool CheckClosed(uint8_t &byte, bool &gotByte, uint64_t generation = 0);
    // Raised by every successful Open.
    [[nodiscard]] uint64_t Generation() const { return m_generation; }
    // Resolves the configured probe host (or `host`) and answers whether its
    // first address is IPv4. Only configured servers are ever looked up.
    bool ProbeAddressFamily(const std::string &host);

    [[nodiscard]] bool IsConnected() const { return m_connected; }
    [[nodiscard]] bool IsIPv4() const { return m_ipv4; }
    [[nodiscard]] std::string Host() const;
    [[nodiscard]] int Port() const { return m_port; }

private:
    // The connected descriptor, kept from being released until the lock
    // goes; -1 when not connected.
    [[nodiscard]] std::pair<std::shared_lock<std::shared_mutex>, int> UseSocket();
    void SetBuffers(int fd);
    [[nodiscard]] bool WaitReady(bool forWrite, int milliseconds);

    mutable std::mutex m_openMutex; // serialises Open and Close
    std::shared_mutex m_useMutex; // shared by Send/Receive, exclusive to release the descriptor
    std::atomic<int> m_socket {-1};
    std::atomic<bool> m_connected {false};
    std::atomic<bool> m_ipv4 {true};
    std::atomic<int> m_port {0};
    std::atomic<uint64_t> m_generation {0};
    std::string m_host;
};
