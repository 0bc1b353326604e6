#pragma once

#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"
#include "VyrSDK/VyrService/Internal/CQueueBase.h"

#include <string>

class CClientList;
class SocketReceive;
struct SMsgProcess;

// Gives every registered socket a receive thread that cuts frames and hands
// them to the reply router.
class CReceiveDispatcher final
{
public:
    [[nodiscard]] static CReceiveDispatcher &Instance();
    ~CReceiveDispatcher();

    void Start();
    void Stop();

    void ThreadDispatch(SocketReceive *record);
    void HandleFrame(const std::string &frame, SocketReceive *record);

private:
    CReceiveDispatcher();
    void ClientsThread();
    void QueueThread();

    CClientList *m_clients;
    CPeriodicThread m_clientsThread;
    CPeriodicThread m_queueThread;
    CQueueBase<SMsgProcess *> m_queue {120};
};
