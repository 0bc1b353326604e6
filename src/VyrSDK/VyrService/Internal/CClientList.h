#pragma once

#include "VyrSDK/VyrService/Internal/CMutex.h"

#include <functional>
#include <list>
#include <memory>

class CTcpClient;
class SocketReceive;

// The sockets the dispatcher serves. An ended record stays ten seconds, so
// the keep-alive (checking once a second) sees that its socket lost its
// reader, then it is removed.
class CClientList final
{
public:
    [[nodiscard]] static CClientList &Instance();

    void AddClient(SocketReceive *record);
    // The record serving `tcp` whose receive thread has not ended, or null.
    [[nodiscard]] SocketReceive *FindLiveClient(const CTcpClient *tcp);
    void ClearOverClients();
    void ClearAllClients();
    // Runs `fn` on every record under the list lock.
    void ForEach(const std::function<void(SocketReceive &)> &fn);

private:
    CClientList() = default;
    CMutex m_mutex;
    std::list<std::unique_ptr<SocketReceive>> m_clients;
};
