#pragma once

#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"

#include <atomic>
#include <cstdint>

class CReceiveDispatcher;
class CTcpClient;

// One socket registered with the receive dispatcher. With ownsSockets the
// record closes and frees its socket when it is removed.
class SocketReceive final
{
public:
    // Serves the connection `tcp` has at registration; a later connection of
    // the same client needs a record of its own.
    SocketReceive(CTcpClient *tcp, bool ownsSockets);
    ~SocketReceive();
    SocketReceive(const SocketReceive &) = delete;
    SocketReceive &operator=(const SocketReceive &) = delete;

    CTcpClient *const m_pTcp;
    CReceiveDispatcher *owner = nullptr;
    std::atomic<bool> stop {false};
    CPeriodicThread receiveThread;
    std::atomic<uint32_t> finishedAt {0};
    // Set once the receive thread has been started; a record is served once.
    std::atomic<bool> started {false};
    const uint64_t generation;

private:
    const bool m_ownsSockets;
};
