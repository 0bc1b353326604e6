/*
 * Keeps one record per socket together with the threads that work on its frames. StartMsgProcess
 * lists a message and starts its thread, which stamps finishedAt as its last step;
 * ReapMsgProcesses later frees the stamped ones, while ClearMsgProcesses stops and joins them all.
 * The list is guarded by m_messageMutex, and that lock is held during the joins, so a process
 * callback must not call these methods on its own record.
 */
#include "VyrSDK/VyrService/Internal/SocketReceive.h"

#include "VyrSDK/VyrService/Internal/CTcpClient.h"
#include "VyrSDK/VyrService/Internal/SMsgProcess.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

SocketReceive::SocketReceive(CTcpClient *tcp, bool ownsSockets)
    : m_pTcp(tcp), generation(tcp ? tcp->Generation() : 0), m_ownsSockets(ownsSockets)
{
}

SocketReceive::~SocketReceive()
{
    stop = true;
    // The receive thread is what adds messages: end it first, then no new
    // message thread can appear while the rest are cleared.
    receiveThread.StopAndJoin();
    ClearMsgProcesses();
    if (m_ownsSockets && m_pTcp) {
        m_pTcp->Close();
        delete m_pTcp;
    }
}

void SocketReceive::StartMsgProcess(std::unique_ptr<SMsgProcess> message, std::function<void(SMsgProcess *)> process)
{
    if (!message)
        return;
    SMsgProcess *const target = message.get();
    std::lock_guard lock(m_messageMutex);
    // Listed before its thread starts, so a clear can never miss it.
    m_messages.push_back(std::move(message));
    target->thread.Start(
        [target, process = std::move(process)] {
            if (process)
                process(target);
            const uint32_t now = GetTickMs();
            // Zero means still running, so a clock reading of exactly 0 is stored as 1.
            target->finishedAt = now ? now : 1;
        },
        0, true);
}

void SocketReceive::ClearMsgProcesses()
{
    std::lock_guard lock(m_messageMutex);
    // Flags are raised on all messages before the first join, so the threads wind down side by
    // side rather than one after another.
    for (auto &message : m_messages)
        message->stop = true;
    for (auto &message : m_messages) {
        message->thread.StopAndJoin();
        VyrLog("clear one MsgProcess");
    }
    m_messages.clear();
}

void SocketReceive::ReapMsgProcesses()
{
    std::lock_guard lock(m_messageMutex);
    for (auto it = m_messages.begin(); it != m_messages.end();) {
        if ((*it)->finishedAt != 0) {
            (*it)->thread.StopAndJoin();
            VyrLog("clear one MsgProcess");
            it = m_messages.erase(it);
        } else {
            ++it;
        }
    }
}

int SocketReceive::MsgProcessCount()
{
    std::lock_guard lock(m_messageMutex);
    return int(m_messages.size());
}
