/*
 * Moves bytes from registered sockets to message routers. One periodic thread sweeps the client
 * list and starts a receive thread per new record; that thread collects bytes, cuts frames and
 * passes each to HandleFrame. The router's mode then decides whether the frame is processed at
 * once, queued for QueueThread or given a thread of its own. Stop ends the two periodic threads
 * before it empties the queue and the client list.
 */
#include "VyrSDK/VyrService/Internal/CReceiveDispatcher.h"

#include "VyrSDK/VyrService/Internal/CClientList.h"
#include "VyrSDK/VyrService/Internal/CProcessMsgJson.h"
#include "VyrSDK/VyrService/Internal/CTcpClient.h"
#include "VyrSDK/VyrService/Internal/MsgAnalysisJson.h"
#include "VyrSDK/VyrService/Internal/SMsgProcess.h"
#include "VyrSDK/VyrService/Internal/SocketReceive.h"
#include "VyrSDK/VyrService/Internal/VyrLinkDefaults.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

CReceiveDispatcher &CReceiveDispatcher::Instance()
{
    static CReceiveDispatcher dispatcher;
    return dispatcher;
}

CReceiveDispatcher::CReceiveDispatcher() : m_clients(&CClientList::Instance()) {}

CReceiveDispatcher::~CReceiveDispatcher()
{
    Stop();
}

void CReceiveDispatcher::Start()
{
    m_clientsThread.Start([this] { ClientsThread(); }, 500, false);
    m_queueThread.Start([this] { QueueThread(); }, 0, false);
}

void CReceiveDispatcher::Stop()
{
    m_clientsThread.StopAndJoin();
    m_queueThread.StopAndJoin();
    SMsgProcess *message = nullptr;
    // The queue holds raw pointers and its Clear only resets the indexes, so each message is
    // popped and deleted first.
    while (m_queue.Pop(message))
        delete message;
    m_queue.Clear();
    m_clients->ClearAllClients();
}

void CReceiveDispatcher::ClientsThread()
{
    m_clients->ClearOverClients();
    m_clients->ForEach([this](SocketReceive &record) {
        if (record.started || record.finishedAt != 0)
            return;
        // Set under the list lock, so the next sweep, about 500 ms later, does not start a second
        // receive thread for this record.
        record.started = true;
        record.owner = this;
        SocketReceive *target = &record;
        record.receiveThread.Start([this, target] { ThreadDispatch(target); }, 0, true);
    });
}

void CReceiveDispatcher::QueueThread()
{
    SMsgProcess *message = nullptr;
    if (m_queue.Pop(message) && message) {
        const bool ok = MakeRouter()->ProcessOneMsg(message);
        delete message;
        // With more than five messages waiting, the next one is taken without a pause; otherwise
        // the thread rests 20 ms. An empty queue or a failed message costs 200 ms.
        if (m_queue.Count() <= 5)
            SleepMs(20);
        if (ok)
            return;
    }
    SleepMs(200);
}

void CReceiveDispatcher::ThreadDispatch(SocketReceive *record)
{
    char buffer[2049];
    std::string pending;
    MsgAnalysisJson analysis;
    while (!record->stop) {
        // The generation ties this thread to the connection it was started for; after a reopen,
        // Receive refuses the old number.
        const int got = record->m_pTcp ? record->m_pTcp->Receive(buffer, 2048, 1, record->generation) : -1;
        if (got <= 0) {
            uint8_t byte = 0;
            bool gotByte = false;
            // Receive gives -1 for a time-out as well as for a lost link, so CheckClosed has to
            // tell them apart.
            if (!record->m_pTcp || record->m_pTcp->CheckClosed(byte, gotByte, record->generation)) {
                VyrLog("pSocketReceive->m_pTcp = %p  is close!!!", static_cast<void *>(record->m_pTcp));
                break;
            }
            if (gotByte) {
                // CheckClosed took this byte out of the stream; without putting it here the frame
                // would lose a byte.
                pending.push_back(char(byte));
            } else {
                SleepMs(100);
                continue;
            }
        } else {
            pending.append(buffer, size_t(got));
        }
        // One read may hold several frames or part of one: with frames of 100 bytes, 250 pending
        // bytes yield two and leave 50 for the next read.
        while (!pending.empty() && analysis.IsFrameStart(pending) && analysis.IsFrameComplete(pending)) {
            const size_t length = size_t(analysis.GetFrameLength(pending));
            HandleFrame(pending.substr(0, length), record);
            pending.erase(0, length);
        }
    }
    uint32_t now = GetTickMs();
    // Zero means still live, so a tick count of exactly 0 is stored as 1.
    record->finishedAt = now ? now : 1;
    VyrLog("exit:ThreadDispatch use tcp.");
}

std::unique_ptr<IProcessMsg> CReceiveDispatcher::MakeRouter()
{
    if (const RouterFactory factory = m_routerFactory.Get()) {
        // A factory that returns null falls through to the default router.
        if (auto router = factory())
            return router;
    }
    return std::make_unique<CProcessMsgJson>(m_clients, &VyrLinkDefaults::Instance());
}

void CReceiveDispatcher::HandleFrame(const std::string &frame, SocketReceive *record)
{
    auto message = std::make_unique<SMsgProcess>();
    message->frame = frame;
    message->tcp = record ? record->m_pTcp : nullptr;
    const std::unique_ptr<IProcessMsg> router = MakeRouter();
    const int mode = router->GetProcessMode(message.get());
    if (mode == 1) {
        SMsgProcess *const queued = message.get();
        // Ownership is released only after the push succeeds; a full queue leaves the message
        // here, to be processed directly below.
        if (m_queue.Push(queued)) {
            message.release(); // QueueThread or Stop frees it
            return;
        }
    } else if (mode == 2 && record) {
        // Each thread gets a router of its own; the record joins the thread
        // before the message or the dispatcher can go away.
        record->StartMsgProcess(std::move(message), [this](SMsgProcess *own) {
            MakeRouter()->ProcessOneMsg(own);
        });
        return;
    }
    // Mode 0, a full queue, or no record to own a thread: handled at once.
    router->ProcessOneMsg(message.get());
}
