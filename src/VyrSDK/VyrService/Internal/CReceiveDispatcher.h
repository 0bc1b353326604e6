#pragma once

#include "VyrSDK/VyrService/Internal/CPeriodicThread.h"
#include "VyrSDK/VyrService/Internal/CQueueBase.h"
#include "VyrSDK/VyrService/Internal/VyrHook.h"

#include <functional>
#include <memory>
#include <string>

class CClientList;
class IProcessMsg;
class SocketReceive;
struct SMsgProcess;

// Gives every registered socket a receive thread that cuts frames and hands
// them to the reply router.
class CReceiveDispatcher final
{
public:
    [[nodiscard]] static CReceiveDispatcher &Instance();
    ~CReceiveDispatcher();

    using RouterFactory = std::function<std::unique_ptr<IProcessMsg>()>;

    void Start();
    void Stop();
    // Frames go to the control link's router unless a test installs its own
    // (to exercise the other process modes); null restores the default.
    void SetRouterFactory(RouterFactory factory) { m_routerFactory.Set(std::move(factory)); }

    void ThreadDispatch(SocketReceive *record);
    void HandleFrame(const std::string &frame, SocketReceive *record);

private:
    CReceiveDispatcher();
    void ClientsThread();
    void QueueThread();
    [[nodiscard]] std::unique_ptr<IProcessMsg> MakeRouter();

    CClientList *m_clients;
    CPeriodicThread m_clientsThread;
    CPeriodicThread m_queueThread;
    CQueueBase<SMsgProcess *> m_queue {120};
    VyrHook<RouterFactory> m_routerFactory;
};
