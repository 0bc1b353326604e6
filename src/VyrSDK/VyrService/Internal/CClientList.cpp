/*
 * Owns the socket records and guards the list with one mutex. CReceiveDispatcher sweeps it
 * periodically: ended records are taken out after their delay, then ForEach starts the new ones.
 * The mutex is not recursive, so a function passed to ForEach must not call back into the list.
 */
#include "VyrSDK/VyrService/Internal/CClientList.h"

#include "VyrSDK/VyrService/Internal/CTcpClient.h"
#include "VyrSDK/VyrService/Internal/SocketReceive.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

CClientList &CClientList::Instance()
{
    static CClientList list;
    return list;
}

void CClientList::AddClient(SocketReceive *record)
{
    if (!record)
        return;
    std::lock_guard lock(m_mutex);
    m_clients.emplace_back(record);
}

SocketReceive *CClientList::FindLiveClient(const CTcpClient *tcp)
{
    std::lock_guard lock(m_mutex);
    for (auto &record : m_clients)
        if (record->m_pTcp == tcp && record->finishedAt == 0)
            return record.get();
    return nullptr;
}

void CClientList::ClearOverClients()
{
    std::list<std::unique_ptr<SocketReceive>> over;
    {
        std::lock_guard lock(m_mutex);
        const uint32_t now = GetTickMs();
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            const uint32_t finished = (*it)->finishedAt;
            // Unsigned subtraction stays right when the tick counter wraps: finished 1000 ticks
            // before the wrap and now at 5000 gives 6000, so the record stays.
            if (finished != 0 && uint32_t(now - finished) > 9999) {
                VyrLog("Clear one over clientType=%d", 0);
                over.push_back(std::move(*it));
                it = m_clients.erase(it);
            } else {
                (*it)->ReapMsgProcesses();
                ++it;
            }
        }
    }
    // Freed outside the lock: joining a finished thread never needs it.
}

void CClientList::ClearAllClients()
{
    std::list<std::unique_ptr<SocketReceive>> all;
    {
        std::lock_guard lock(m_mutex);
        if (m_clients.empty())
            return;
        VyrLog("Begin Clear Allclients");
        for (auto &record : m_clients)
            record->stop = true;
        // Every record has its stop flag before the first one is destroyed, and destruction
        // happens after the lock is released.
        all.swap(m_clients);
    }
    all.clear();
    VyrLog("End Clear Allclients");
}

void CClientList::ForEach(const std::function<void(SocketReceive &)> &fn)
{
    std::lock_guard lock(m_mutex);
    for (auto &record : m_clients)
        fn(*record);
}
