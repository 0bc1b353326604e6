#pragma once

#include "VyrSDK/VyrService/Internal/CTcpClient.h"
#include "VyrSDK/VyrService/Internal/ReplySlot.h"
#include "VyrSDK/VyrService/Internal/VyrDiscussEntry.h"
#include "VyrSDK/VyrService/Internal/VyrNodeDetail.h"
#include "VyrSDK/VyrService/Internal/VyrNodeLocation.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct VyrTreeNodeData;

// The SDK's one connection to the camera cloud's control server, with the
// reply slots that requests wait on and the requests themselves.
class CVyrControlLink final
{
public:
    [[nodiscard]] static CVyrControlLink &Instance();

    void SetServer(const std::string &host, int port);
    [[nodiscard]] bool Connect();
    void Disconnect();
    // Sends a frame and reads its reply straight from the socket (before the
    // dispatcher serves it). 0, or -1..-4 as the failure table gives.
    [[nodiscard]] int ExchangeSync(const uint8_t *frame, int length, std::string &reply, int &received);
    // ExchangeSync of a request envelope with `params`; -1 when it cannot be framed.
    [[nodiscard]] int Exchange(int msgType, const Json::Value &params, std::string &reply, int &received);
    // Up to two sends with a 2-s time-out; never opens the socket.
    int SendRetry(const uint8_t *frame, int length);

    [[nodiscard]] CTcpClient *Socket() { return &m_socket; }
    // Null for a msgType that has no slot.
    [[nodiscard]] ReplySlot *SlotFor(int msgType);

    // Requests; results as the camera cloud's result table gives them.
    int Login();
    int GetNodeList();
    int GetNodeSxt(VyrTreeNodeData *place);
    int GetSxtInfoById(const std::string &cameraId, std::string &host, int &port);
    int GetVirtualNodesLocation(const std::string &joinedIds, std::vector<VyrNodeLocation> &out);
    int GetVirtualNodesIntroduce(const std::string &joinedIds, std::string &out);
    int GetNodeDetailInfo(const std::string &id, VyrNodeDetail &out, int msgType);
    int GetCamerDiscuss(int start, int limit, const std::string &cameraId, std::vector<VyrDiscussEntry> &out);
    int AddCamerDiscuss(const std::string &content, const std::string &cameraId,
                        const std::string &userId, const std::string &refDiscussId);
    int DeleteCamerDiscuss(int64_t discussId);
    int GetCamerHistoryTime(const std::string &cameraId, const std::string &startTime,
                            const std::string &endTime, int page, const std::string &typeList);
    int GetShareUrl(const std::string &cameraId, const std::string &description,
                    const std::string &expiredDate, std::string &sharePath);

    // Result of AddCamerDiscuss when no reply came or it was refused.
    static constexpr int kNoReply = -9;

    // The envelope every request and heartbeat carries, as compact JSON.
    [[nodiscard]] static std::string Envelope(int msgType, int realm, const Json::Value *params);
    // "params" of a reply frame as the requester reads it (GB18030 text).
    [[nodiscard]] static bool ReadReply(const std::string &frame, Json::Value &params);

private:
    CVyrControlLink();

    enum class Outcome { SendFailed, NoReply, Reply };
    Outcome Request(int msgType, const Json::Value &params, bool gb18030, int waitMs, int &sent,
                    Json::Value &reply);
    // A query with the usual results: kAnswered with a reply of status 1 in
    // `reply`; -1 when nothing was sent; else the send's byte count (no
    // reply, or a refusal). `sent`, when given, gets the byte count too.
    static constexpr int kAnswered = 1;
    [[nodiscard]] int Query(int msgType, const Json::Value &params, bool gb18030, int waitMs, Json::Value &reply,
                            int *sent = nullptr);

    std::vector<std::unique_ptr<ReplySlot>> m_slots;
    CTcpClient m_socket;
    std::mutex m_serverMutex;
    std::string m_host;
    int m_port = 0;
    bool m_connected = false;
};
