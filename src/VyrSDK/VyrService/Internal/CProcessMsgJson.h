#pragma once

#include "VyrSDK/VyrService/Internal/IProcessMsg.h"

#include <json/value.h>

class CClientList;
class VyrLinkDefaults;

// Routes one control-link frame: replies to the slot of their msgType,
// pushed tip and relay notices to their handlers, stamps to the link record.
class CProcessMsgJson final : public IProcessMsg
{
public:
    CProcessMsgJson(CClientList *clients, VyrLinkDefaults *defaults)
        : m_clients(clients), m_defaults(defaults)
    {
    }

    int GetProcessMode(SMsgProcess *message) override;
    bool ProcessOneMsg(SMsgProcess *message) override;

    void ParseGetTranspondInfo(const Json::Value &params);
    void ParseTipNotice(const Json::Value &params);

private:
    CClientList *m_clients;
    VyrLinkDefaults *m_defaults;
};
