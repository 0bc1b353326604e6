#pragma once

#include "VyrSDK/VyrService/Internal/CMutex.h"
#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class CReceiveDispatcher;
class CTcpClient;
struct SMsgProcess;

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

    // Runs `process` once on a thread of the message's own; the record keeps
    // the message until that thread has ended and been joined.
    void StartMsgProcess(std::unique_ptr<SMsgProcess> message, std::function<void(SMsgProcess *)> process);
    // Asks every message thread to stop, waits for each and frees them all.
    void ClearMsgProcesses();
    // Joins and frees the messages whose thread has ended.
    void ReapMsgProcesses();
    [[nodiscard]] int MsgProcessCount();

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
    CMutex m_messageMutex;
    std::list<std::unique_ptr<SMsgProcess>> m_messages;
};
