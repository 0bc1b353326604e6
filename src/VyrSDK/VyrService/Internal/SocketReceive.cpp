#include "VyrSDK/VyrService/Internal/SocketReceive.h"

#include "VyrSDK/VyrService/Internal/CTcpClient.h"

SocketReceive::SocketReceive(CTcpClient *tcp, bool ownsSockets)
    : m_pTcp(tcp), generation(tcp ? tcp->Generation() : 0), m_ownsSockets(ownsSockets)
{
}

SocketReceive::~SocketReceive()
{
    stop = true;
    receiveThread.StopAndJoin();
    if (m_ownsSockets && m_pTcp) {
        m_pTcp->Close();
        delete m_pTcp;
    }
}
