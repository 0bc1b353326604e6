/*
 * Parses a control-link frame and acts on its realm and msgType. Realm 11 carries tip notices and
 * replies, which go into the slot for their msgType; realms 3 and 1 update the link record with
 * relay data or time stamps. Unmatched pairs are dropped.
 */
#include "VyrSDK/VyrService/Internal/CProcessMsgJson.h"

#include "VyrSDK/VyrService/Internal/CVyrControlLink.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/ParseBrenmoorCmd.h"
#include "VyrSDK/VyrService/Internal/SMsgProcess.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrLinkDefaults.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"
#include "VyrSDK/VyrService/Internal/VyrTipRecord.h"

// Mode 0 for any message makes the dispatcher process the frame at once on the receive thread,
// without queue or extra thread.
int CProcessMsgJson::GetProcessMode(SMsgProcess *message)
{
    if (!message)
        VyrLog("CProcessMsgJson::ProcessOneMsg SMsgProcess is null");
    return 0;
}

bool CProcessMsgJson::ProcessOneMsg(SMsgProcess *message)
{
    if (!message) {
        VyrLog("CProcessMsgJson::ProcessOneMsg SMsgProcess is null");
        return false;
    }
    int32_t length = 0;
    uint8_t flag = 0;
    int32_t msgType = 0;
    int32_t realm = 0;
    Json::Value params;
    if (!ParseBrenmoorCmd(message->frame, length, flag, msgType, realm, params)) {
        VyrLog("ParseBrenmoorCmd error!!!");
        return false;
    }
    if (realm == 11) {
        if (msgType == 35) {
            ParseTipNotice(params);
        } else if (msgType != 2 && msgType != 3) {
            // The whole frame is stored, not the parsed params. A msgType without a slot is
            // ignored.
            if (ReplySlot *slot = CVyrControlLink::Instance().SlotFor(msgType))
                slot->Store(message->frame);
        }
    } else if (realm == 3) {
        if (msgType == 11)
            ParseGetTranspondInfo(params);
        else if (msgType == 1 && m_defaults)
            m_defaults->StampRealm3(GetTickMs());
    } else if (realm == 1 && msgType == 0 && m_defaults) {
        m_defaults->StampRealm1(GetTickMs());
    }
    // True means that the frame was parsed, even if nothing handled it.
    return true;
}

void CProcessMsgJson::ParseGetTranspondInfo(const Json::Value &params)
{
    int32_t status = 0;
    int32_t port = 0;
    // A missing status leaves 0 in the log; the port is read only once status is 1.
    if (!VyrReadInt(params, "status", status) || status != 1 || !VyrReadInt(params, "transpondPort", port)) {
        VyrLog("ParseGetTranspondInfo::error,status=%d", status);
        return;
    }
    if (m_defaults)
        m_defaults->SetRelay(VyrReadText(params, "transpondIP"), port);
}

void CProcessMsgJson::ParseTipNotice(const Json::Value &params)
{
    VyrTipRecord record;
    // The three numbers are required, and a notice lacking one is dropped; the texts below are not
    // checked.
    if (!VyrReadInt(params, "tipId", record.tipId) || !VyrReadInt(params, "cmd", record.cmd)
        || !VyrReadInt(params, "realm", record.realm))
        return;
    record.tipKindId = VyrReadText(params, "tipKindId");
    record.tipKindName = VyrReadText(params, "tipKindName");
    record.tipTitle = VyrReadText(params, "tipTitle");
    record.tipContent = VyrReadText(params, "tipContent");
    record.tipDatetime = VyrReadText(params, "tipDatetime");
    CVyrPlayManager::DeliverNotice(record);
}
