#pragma once

#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

#include <cstdint>
#include <mutex>
#include <string>

// Process-wide state of the camera SDK. Written by the caller's thread
// (login arguments), the login thread (login reply, node tree) and the video
// receive thread (stream parameters): take Lock() around every access.
class Global final
{
public:
    [[nodiscard]] static Global &Instance();

    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_mutex); }

    // Links `record` under `parent` (taking ownership); with no parent the
    // old tree is freed and `record` becomes the root. Null does nothing.
    void AddNode(VyrTreeNodeData *record, VyrTreeNodeData *parent);
    void FreeNodeTree();

    std::string m_strServerIp;
    std::string m_strServerPort;
    std::string m_strUserName;
    std::string m_strPassword;
    std::string m_strMasterHost;
    int32_t m_nMasterPort = 0;
    uint32_t m_nMsgId = 0;
    int32_t m_nUserId = 0;
    std::unique_ptr<VyrTreeNodeData> m_pNodeTree;
    std::string m_strHistoryIp;
    int32_t m_nHistoryPort = 0;
    std::string m_strHistoryCameraId;
    std::string m_strUploadUrl;
    std::string m_strShareUrl;
    std::string m_strEnableList;
    int32_t m_nRate = 0;
    int32_t m_nQp = 0;
    int32_t m_nRecoder = 0;
    std::string m_strDis;

private:
    Global();
    std::recursive_mutex m_mutex;
};
