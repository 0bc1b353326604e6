/*
 * Talks to the camera cloud in framed JSON messages over one TCP connection. Login and GetNodeList
 * go through ExchangeSync, which connects when needed and reads the answer from the socket itself;
 * the other queries go through Request, which sends on the connection already open and waits at
 * the reply slot of its message type. Login normally comes first, because the message id and user
 * id it stores in Global go into later requests. The Global lock is held only to copy values in or
 * out, not during network traffic.
 */
#include "VyrSDK/VyrService/Internal/CVyrControlLink.h"

#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/MsgAnalysisJson.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"
#include "VyrSDK/VyrService/Internal/VyrSendFrame.h"
#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

#include <md5.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// The constructor makes one reply slot for each type listed here, and Request fails for a type
// without one, so a new kind of request needs an entry. Types 2 and 3 are absent because Login and
// GetNodeList read their replies directly.
constexpr int kReplyMsgTypes[] = {4, 60, 404, 5, 400, 402, 403, 42, 51, 61, 59,
                                  200, 201, 202, 203, 204, 205, 206, 34, 209};

std::string md5UpperHex(const std::string &text)
{
    // Up to the first zero byte, as the camera cloud hashes it.
    const size_t length = std::strlen(text.c_str());
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8_t *>(text.data()), length);
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : digest) {
        // The high half comes first: byte 0x3F adds '3' and then 'F'.
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool readStatus(const Json::Value &params, int32_t &status)
{
    // isMember may only be asked of an object, so params that are null, text or an array count as
    // having no status.
    if (!params.isObject() || !params.isMember("status"))
        return false;
    return VyrReadInt(params, "status", status);
}

bool statusIsOne(const Json::Value &params)
{
    int32_t status = 0;
    return readStatus(params, status) && status == 1;
}

// Entry i of every list belongs to item i; the shortest list wins.
size_t itemCount(const std::vector<std::vector<std::string>> &lists)
{
    size_t count = SIZE_MAX;
    for (const auto &list : lists)
        count = std::min(count, list.size());
    // SIZE_MAX is left over only when there were no lists at all, which means no items.
    return count == SIZE_MAX ? 0 : count;
}

// The ';'-separated lists of a reply, in the order of `keys`.
std::vector<std::vector<std::string>> splitLists(const Json::Value &reply, std::initializer_list<const char *> keys)
{
    std::vector<std::vector<std::string>> lists;
    for (const char *key : keys)
        lists.push_back(VyrSplit(VyrReadText(reply, key), ';'));
    return lists;
}

// "x,y" gives a valid position; anything else none.
void fillLocation(VyrNodeLocation &out, std::string province, std::string district, std::string city,
                  std::string address, const std::string &position)
{
    out.province = std::move(province);
    out.district = std::move(district);
    out.city = std::move(city);
    out.address = std::move(address);
    const auto parts = VyrSplit(position, ',');
    // Exactly two parts are needed: "120,30" gives x 120 and y 30, while "120" gives 0 and 0 and
    // is marked as not valid.
    out.isLocationValid = parts.size() == 2;
    out.address_x = out.isLocationValid ? double(VyrLeadingInt(parts[0])) : 0;
    out.address_y = out.isLocationValid ? double(VyrLeadingInt(parts[1])) : 0;
}

bool frameFor(const std::string &json, VyrSendFrame &frame)
{
    return frame.Build(0, json.data(), int(json.size()));
}

} // namespace

CVyrControlLink &CVyrControlLink::Instance()
{
    static CVyrControlLink link;
    return link;
}

CVyrControlLink::CVyrControlLink()
{
    for (int type : kReplyMsgTypes)
        m_slots.push_back(std::make_unique<ReplySlot>(type));
}

// Null for a type missing from kReplyMsgTypes. The link keeps ownership of the slot.
ReplySlot *CVyrControlLink::SlotFor(int msgType)
{
    for (auto &slot : m_slots)
        if (slot->MsgType() == msgType)
            return slot.get();
    return nullptr;
}

void CVyrControlLink::SetServer(const std::string &host, int port)
{
    m_socket.Close();
    std::lock_guard lock(m_serverMutex);
    // Makes the next Connect open a connection to the new address instead of reporting the old one
    // as still up.
    m_connected = false;
    m_host = host;
    m_port = port;
}

bool CVyrControlLink::Connect()
{
    // The address is copied so that m_serverMutex is not held during Open, which may take seconds.
    std::string host;
    int port = 0;
    {
        std::lock_guard lock(m_serverMutex);
        // Both are asked, since m_connected only records what this class last did and the socket
        // may have been closed since.
        if (m_connected && m_socket.IsConnected())
            return true;
        host = m_host;
        port = m_port;
    }
    const bool ok = m_socket.Open(host, port, 5);
    std::lock_guard lock(m_serverMutex);
    m_connected = ok;
    return ok;
}

void CVyrControlLink::Disconnect()
{
    m_socket.Close();
    std::lock_guard lock(m_serverMutex);
    m_connected = false;
}

// Tries the whole exchange up to twice, each time with an empty reply, and reconnects after a
// failure that closed the link. Gives 0 with the full frame in reply, or a negative code: -2 for
// no connection, -3 for a request that could not be sent, -4 when nothing came back, -1 for a
// reply cut short or with an impossible length.
int CVyrControlLink::ExchangeSync(const uint8_t *frame, int length, std::string &reply, int &received)
{
    int result = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        reply.clear();
        received = 0;
        // No second attempt here, because Open has already tried every address of the host.
        if (!Connect())
            return -2;
        bool failedLink = !m_socket.IsWritable();
        if (!failedLink) {
            uint8_t byte = 0;
            bool gotByte = false;
            // Notices a server that has closed an idle connection before the request is lost on
            // it; the next attempt connects again.
            if (m_socket.CheckClosed(byte, gotByte)) {
                VyrLog("close");
                failedLink = true;
            }
        }
        // With no host given, Send does not open a connection by itself. That is left to Connect,
        // which keeps m_connected in step.
        if (!failedLink && m_socket.Send(frame, length, nullptr, 0, 2) <= 0)
            failedLink = true;
        if (failedLink) {
            Disconnect();
            result = -3;
            continue;
        }
        char chunk[1024];
        int got = m_socket.Receive(chunk, sizeof chunk, 2);
        if (got <= 0) {
            Disconnect();
            result = -4;
            continue;
        }
        reply.append(chunk, size_t(got));
        received = got;
        if (received < 4)
            continue;
        const int32_t n = MsgAnalysisJson::ReadLength(reply);
        VyrLog("receive =%d,msg size=%d ", received, n);
        // A length that cannot be a reply frame is never used to size reads.
        if (n < 3 || int64_t(n) + 4 >= MsgAnalysisJson::kMaxFrame) {
            Disconnect();
            result = -1;
            continue;
        }
        // The length does not count its own four bytes: n = 100 makes a frame of 104. If the first
        // read brought 60, the loop asks for the remaining 44 and no more, so these reads take
        // nothing from a message that follows.
        const int64_t want = int64_t(n) + 4;
        while (received < want) {
            const int ask = int(std::min<int64_t>(sizeof chunk, want - received));
            got = m_socket.Receive(chunk, ask, 2);
            VyrLog("receive 2=%d,msg size=%d", got, n);
            if (got <= 0)
                break;
            reply.append(chunk, size_t(got));
            received += got;
        }
        if (received >= want)
            return 0;
        result = -1;
    }
    return result;
}

// Both attempts use the connection as it is, since no host is given to reopen it. A result of 0 or
// less means that both failed.
int CVyrControlLink::SendRetry(const uint8_t *frame, int length)
{
    int sent = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        sent = m_socket.Send(frame, length, nullptr, 0, 2);
        if (sent > 0)
            break;
    }
    return sent;
}

// Null params leaves that member out. The id is read from Global, where Login puts it, and is not
// raised for each request; Request finds its reply by message type instead.
std::string CVyrControlLink::Envelope(int msgType, int realm, const Json::Value *params)
{
    Json::Value root(Json::objectValue);
    {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        root["id"] = Json::UInt(global.m_nMsgId);
    }
    root["msgType"] = msgType;
    root["realm"] = realm;
    if (params)
        root["params"] = *params;
    return VyrCompactJson(root);
}

bool CVyrControlLink::ReadReply(const std::string &frame, Json::Value &params)
{
    // Five bytes stand before the text and one after it, so 6 is the shortest frame, with empty
    // text. From a frame of 20 bytes, 14 are taken, at offsets 5 to 18.
    if (frame.size() < 6)
        return false;
    std::string text;
    // Replies are decoded as GB18030 even when the request went out as UTF-8; plain ASCII is the
    // same in both.
    if (!VyrGb18030ToUtf8(frame.substr(5, frame.size() - 6), text))
        return false;
    Json::Value root;
    if (!VyrParseJson(text, root) || !root.isObject())
        return false;
    // A reply without params still counts as read; the caller gets null, which readStatus then
    // turns down.
    params = root.get("params", Json::Value());
    return true;
}

CVyrControlLink::Outcome CVyrControlLink::Request(int msgType, const Json::Value &params, bool gb18030,
                                                  int waitMs, int &sent, Json::Value &reply)
{
    // Stays -1 for failures before the send, so a caller never mistakes one of them for a byte
    // count.
    sent = -1;
    std::string text = Envelope(msgType, 11, &params);
    if (gb18030) {
        std::string encoded;
        if (!VyrUtf8ToGb18030(text, encoded))
            return Outcome::SendFailed;
        text = std::move(encoded);
    }
    VyrSendFrame frame;
    if (!frameFor(text, frame))
        return Outcome::SendFailed;
    ReplySlot *slot = SlotFor(msgType);
    if (!slot)
        return Outcome::SendFailed;
    // Kept until this function returns, so that two callers with the same message type do not
    // share one slot at a time.
    auto reservation = slot->Reserve();
    // Armed before the send, because a quick reply could otherwise arrive while nobody is waiting
    // for it.
    slot->Arm();
    sent = SendRetry(frame.Data(), frame.Length());
    if (sent <= 0) {
        // No reply will come for a request that was not sent, so the slot must not stay armed.
        slot->Disarm();
        return Outcome::SendFailed;
    }
    std::string replyFrame;
    if (!slot->WaitReply(waitMs, replyFrame))
        return Outcome::NoReply;
    // A reply that cannot be read is treated like one that never came.
    if (!ReadReply(replyFrame, reply))
        return Outcome::NoReply;
    return Outcome::Reply;
}

// Folds the outcome into one number: -1 when the request was not sent, the bytes sent when no
// reply with status 1 came, and kAnswered otherwise. Callers have to compare with kAnswered,
// because a positive number alone does not mean success.
int CVyrControlLink::Query(int msgType, const Json::Value &params, bool gb18030, int waitMs, Json::Value &reply,
                           int *sent)
{
    int bytes = -1;
    const Outcome outcome = Request(msgType, params, gb18030, waitMs, bytes, reply);
    if (sent)
        *sent = bytes;
    if (outcome == Outcome::SendFailed)
        return -1;
    if (outcome == Outcome::NoReply || !statusIsOne(reply))
        return bytes;
    return kAnswered;
}

// Sends through ExchangeSync, without a reply slot. A result of -1 can also mean that the request
// could not be framed.
int CVyrControlLink::Exchange(int msgType, const Json::Value &params, std::string &reply, int &received)
{
    VyrSendFrame frame;
    if (!frameFor(Envelope(msgType, 11, &params), frame))
        return -1;
    return ExchangeSync(frame.Data(), frame.Length(), reply, received);
}

int CVyrControlLink::Login()
{
    if (!Connect())
        return -2;
    Json::Value params(Json::objectValue);
    {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        // Must be set before Exchange, since Envelope reads it. The remainder keeps at most eight
        // digits: a tick count of 123456789 gives 23456789.
        global.m_nMsgId = GetTickMs() % 100000000u;
        params["userName"] = global.m_strUserName;
        params["password"] = md5UpperHex(global.m_strPassword);
    }
    params["oemId"] = "1";
    VyrLog("login request (user name and password withheld)");
    std::string replyText;
    int received = 0;
    if (const int code = Exchange(2, params, replyText, received); code != 0)
        return code;
    Json::Value reply;
    int32_t status = 0;
    if (!ReadReply(replyText, reply) || !readStatus(reply, status))
        return -5;
    // Remains -5 for a status other than 1, yet the addresses and the list below are still stored
    // when such a reply carries them.
    int result = -5;
    auto &global = Global::Instance();
    auto lock = global.Lock();
    if (status == 1) {
        int32_t userId = 0;
        // GetNodeList asks by user id, so a success without one is a failure, and nothing from the
        // reply is stored.
        if (!VyrReadInt(reply, "userId", userId))
            return -5;
        global.m_nUserId = userId;
        result = 0;
    }
    // A member missing from the reply leaves the value from before in place, here and in the two
    // below.
    if (reply.isMember("uploadUrl"))
        global.m_strUploadUrl = VyrReadText(reply, "uploadUrl");
    if (reply.isMember("shareUrl"))
        global.m_strShareUrl = VyrReadText(reply, "shareUrl");
    if (reply.isMember("enableList"))
        global.m_strEnableList = VyrReadText(reply, "enableList");
    return result;
}

int CVyrControlLink::GetNodeList()
{
    Json::Value params(Json::objectValue);
    {
        // The block ends the lock before Exchange, where Envelope takes it again and the network
        // may need seconds.
        auto &global = Global::Instance();
        auto lock = global.Lock();
        params["userId"] = global.m_nUserId;
    }
    std::string replyText;
    int received = 0;
    if (const int code = Exchange(3, params, replyText, received); code != 0)
        return code;
    Json::Value reply;
    if (!ReadReply(replyText, reply) || !statusIsOne(reply))
        return -9;
    VyrLog("Login Node= (%d bytes)", received);
    // The order of the keys fixes the indices used below: lists[1] is nodeIdList and lists[4] is
    // cameraOnlineCountList.
    const auto lists = splitLists(
        reply, {"nodeNameList", "nodeIdList", "activeList", "cameraCountList", "cameraOnlineCountList"});
    // The reply holds only the places, so the root above them is made here with fixed values.
    auto *root = new VyrTreeNodeData;
    root->node = std::make_unique<VyrTreeJiedian>();
    root->node->nodeId = "1";
    root->node->nodeName = "1234";
    root->node->parentTag = "root";
    root->node->active = 1;
    root->node->cameraCount = -1;
    root->node->reserved = -1;
    auto &global = Global::Instance();
    // One lock covers the root and all its places, so others that take it do not see a half-built
    // tree.
    auto lock = global.Lock();
    // The root goes in before its places, which name it as their parent.
    global.AddNode(root, nullptr);
    const size_t count = itemCount(lists);
    for (size_t i = 0; i < count; ++i) {
        // Without an id a place could not be queried by GetNodeSxt later on, so it is left out.
        if (lists[1][i].empty())
            continue;
        auto *place = new VyrTreeNodeData;
        place->node = std::make_unique<VyrTreeJiedian>();
        place->node->nodeName = lists[0][i];
        place->node->nodeId = lists[1][i];
        place->node->parentTag = "root";
        place->node->active = VyrLeadingInt(lists[2][i]);
        place->node->cameraCount = VyrLeadingInt(lists[3][i]);
        place->node->cameraOnlineCount = int32_t(VyrLeadingInt(lists[4][i]));
        place->node->reserved = -1;
        global.AddNode(place, root);
    }
    return 0;
}

int CVyrControlLink::GetNodeSxt(VyrTreeNodeData *place)
{
    if (!place || !place->node)
        return -9;
    // Copied under the lock and used from here on, because the tree may be replaced while the
    // reply is awaited.
    std::string nodeId;
    {
        auto lock = Global::Instance().Lock();
        nodeId = place->node->nodeId;
    }
    Json::Value params(Json::objectValue);
    params["nodeId"] = nodeId;
    int sent = -1;
    Json::Value reply;
    const Outcome outcome = Request(4, params, false, 3000, sent, reply);
    if (outcome == Outcome::SendFailed)
        return sent <= 0 ? sent : -1;
    if (outcome == Outcome::NoReply || !statusIsOne(reply))
        return -9;
    // A key put in the middle would shift each index after it. If three ids come with only two
    // names, two cameras are added, since itemCount takes the shortest list.
    const auto lists = splitLists(reply, {"cameraIdList", "cameraNameList", "transpondIPList", "transpondPortList",
                                          "activeList", "expiredList"});
    auto &global = Global::Instance();
    auto lock = global.Lock();
    // A login in the meantime may have freed the place; never append to it then.
    bool inTree = false;
    if (global.m_pNodeTree) {
        // Only the pointer values are compared, so place is not read before it is known to be
        // alive. The root and its direct children are searched, which is as deep as GetNodeList
        // puts places.
        inTree = place == global.m_pNodeTree.get();
        for (const auto &child : global.m_pNodeTree->children)
            inTree = inTree || child.get() == place;
    }
    if (!inTree)
        return -9;
    const size_t count = itemCount(lists);
    for (size_t i = 0; i < count; ++i) {
        if (lists[0][i].empty())
            continue;
        auto *record = new VyrTreeNodeData;
        record->camera = std::make_unique<VyrNetTreeSXT>();
        record->camera->cameraId = lists[0][i];
        record->camera->cameraName = lists[1][i];
        record->camera->nodeId = nodeId;
        record->camera->transpondIP = lists[2][i];
        record->camera->transpondPort = VyrLeadingInt(lists[3][i]);
        record->camera->active = VyrLeadingInt(lists[4][i]);
        // Sent as a number: 0 is a camera still valid, any other value an expired one.
        record->camera->expired = VyrLeadingInt(lists[5][i]) != 0;
        global.AddNode(record, place);
    }
    return 0;
}

// Gives 1 with the relay's host and port, or 0 with an empty host and port -1. Both outputs are
// filled only after the whole reply has been checked, so a caller never gets one without the
// other.
int CVyrControlLink::GetSxtInfoById(const std::string &cameraId, std::string &host, int &port)
{
    host.clear();
    port = -1;
    Json::Value params(Json::objectValue);
    params["cameraId"] = cameraId;
    int sent = -1;
    Json::Value reply;
    if (Request(5, params, false, 3000, sent, reply) != Outcome::Reply || !statusIsOne(reply))
        return 0;
    int32_t relayPort = 0;
    if (!reply.isMember("transpondIP") || !reply["transpondIP"].isString() || !reply.isMember("transpondPort")
        || !VyrReadInt(reply, "transpondPort", relayPort))
        return 0;
    host = reply["transpondIP"].asString();
    port = relayPort;
    return 1;
}

int CVyrControlLink::GetVirtualNodesLocation(const std::string &joinedIds, std::vector<VyrNodeLocation> &out)
{
    Json::Value params(Json::objectValue);
    params["virtualNodeIdList"] = joinedIds;
    Json::Value reply;
    // Any other code is passed on as it is and leaves out untouched.
    if (const int code = Query(200, params, false, 3000, reply); code != kAnswered)
        return code;
    const auto lists = splitLists(reply, {"provinceList", "districtList", "cityList", "addressList", "locationList"});
    const size_t count = itemCount(lists);
    for (size_t i = 0; i < count; ++i) {
        VyrNodeLocation location;
        fillLocation(location, lists[0][i], lists[1][i], lists[2][i], lists[3][i], lists[4][i]);
        // Entries are appended, so a caller that reuses its vector has to clear it first.
        out.push_back(std::move(location));
    }
    return 1;
}

int CVyrControlLink::GetVirtualNodesIntroduce(const std::string &joinedIds, std::string &out)
{
    Json::Value params(Json::objectValue);
    params["virtualNodeIdList"] = joinedIds;
    Json::Value reply;
    if (const int code = Query(201, params, false, 3000, reply); code != kAnswered)
        return code;
    // Handed on as one joined text, without splitting it into a description per node.
    out = VyrReadText(reply, "descriptionList");
    return 1;
}

int CVyrControlLink::GetNodeDetailInfo(const std::string &id, VyrNodeDetail &out, int msgType)
{
    // Only these two types are accepted, because the id goes under another key for each:
    // virtualNodeId for 202, cameraId for 203.
    if (msgType != 202 && msgType != 203)
        return -1;
    Json::Value params(Json::objectValue);
    params[msgType == 202 ? "virtualNodeId" : "cameraId"] = id;
    Json::Value reply;
    if (const int code = Query(msgType, params, false, 3000, reply); code != kAnswered)
        return code;
    out.description = VyrReadText(reply, "description");
    out.phone = VyrReadText(reply, "phone");
    out.other = VyrReadText(reply, "other");
    // VyrNodeDetail can be used as a VyrNodeLocation, so the position is checked by the same rule
    // as in the list query.
    fillLocation(out, VyrReadText(reply, "province"), VyrReadText(reply, "district"), VyrReadText(reply, "city"),
                 VyrReadText(reply, "address"), VyrReadText(reply, "location"));
    return 1;
}

int CVyrControlLink::GetCamerDiscuss(int start, int limit, const std::string &cameraId,
                                     std::vector<VyrDiscussEntry> &out)
{
    Json::Value params(Json::objectValue);
    params["cameraId"] = cameraId;
    params["start"] = start;
    params["limit"] = limit;
    Json::Value reply;
    int sent = -1;
    // Only a reply that reports success is read, as for every other query.
    if (const int code = Query(204, params, false, 3000, reply, &sent); code != kAnswered)
        return code;
    int32_t total = 0;
    // A success without a total gives the bytes sent instead of 1, and out stays as it was.
    if (!VyrReadInt(reply, "discussCount", total))
        return sent;
    const auto lists = splitLists(reply, {"discussIdList", "contentList", "discussTimeList", "userIdList",
                                          "userNickList", "refUserIdList", "refNickList", "refDiscussIdList"});
    const size_t count = itemCount(lists);
    for (size_t i = 0; i < count; ++i) {
        VyrDiscussEntry entry;
        // The same total is repeated in each entry; it comes from the reply and need not match the
        // number of entries fetched with start and limit.
        entry.discussCount = total;
        entry.discussId = lists[0][i];
        entry.content = lists[1][i];
        entry.discussTime = lists[2][i];
        entry.userId = lists[3][i];
        entry.userNick = lists[4][i];
        entry.refUserId = lists[5][i];
        entry.refNick = lists[6][i];
        entry.refDiscussId = lists[7][i];
        out.push_back(std::move(entry));
    }
    return 1;
}

int CVyrControlLink::AddCamerDiscuss(const std::string &content, const std::string &cameraId,
                                     const std::string &userId, const std::string &refDiscussId)
{
    Json::Value params(Json::objectValue);
    params["content"] = content;
    params["cameraId"] = cameraId;
    // An empty id leaves the member out of the request instead of sending a number for it;
    // refDiscussId below is handled the same way.
    if (!userId.empty())
        params["userId"] = Json::Int64(VyrLeadingInt(userId));
    if (!refDiscussId.empty())
        params["refDiscussId"] = Json::Int64(VyrLeadingInt(refDiscussId));
    int sent = -1;
    Json::Value reply;
    // The content is free text, so the request is converted to GB18030, and the reply may take up
    // to 10 seconds.
    const Outcome outcome = Request(205, params, true, 10000, sent, reply);
    if (outcome == Outcome::SendFailed)
        return -1;
    // A negative id is turned down below, since -1 already tells the caller that nothing was sent.
    int32_t discussId = 0;
    // A missing or refused reply is a failure, never a discussion id.
    if (outcome == Outcome::NoReply || !statusIsOne(reply) || !reply.isMember("discussId")
        || !VyrReadInt(reply, "discussId", discussId) || discussId < 0)
        return kNoReply;
    return discussId;
}

int CVyrControlLink::DeleteCamerDiscuss(int64_t discussId)
{
    Json::Value params(Json::objectValue);
    params["discussId"] = Json::Int64(discussId);
    Json::Value reply;
    // Callers get Query's own codes: kAnswered for a deletion the server confirmed, -1 or a byte
    // count otherwise.
    return Query(206, params, false, 3000, reply);
}

int CVyrControlLink::GetCamerHistoryTime(const std::string &cameraId, const std::string &startTime,
                                         const std::string &endTime, int, const std::string &)
{
    // The command is nested: the outer params name the camera, and their own "params" member holds
    // the command with a realm of 5, while the envelope around it uses 11.
    Json::Value inner(Json::objectValue);
    inner["realm"] = 5;
    inner["cmd"] = 4;
    inner["startTime"] = startTime;
    inner["endTime"] = endTime;
    Json::Value params(Json::objectValue);
    params["cameraId"] = cameraId;
    params["params"] = inner;
    Json::Value reply;
    // Tells only whether the request was accepted with status 1; the contents of the reply are not
    // handed on.
    return Query(34, params, true, 10000, reply);
}

int CVyrControlLink::GetShareUrl(const std::string &cameraId, const std::string &description,
                                 const std::string &expiredDate, std::string &sharePath)
{
    Json::Value params(Json::objectValue);
    params["cameraId"] = cameraId;
    params["description"] = description;
    params["expiredDate"] = expiredDate;
    int sent = -1;
    Json::Value reply;
    const Outcome outcome = Request(209, params, true, 10000, sent, reply);
    // Unlike in Query, a missing reply gives -1 here, so a byte count means that the server did
    // answer but gave no usable path.
    if (outcome == Outcome::SendFailed || outcome == Outcome::NoReply)
        return -1;
    if (!statusIsOne(reply))
        return sent;
    // Reached only when the server reported success, so the alert is shown for a missing path and
    // not for a plain refusal, which has returned above.
    if (!reply.isMember("sharePath") || !reply["sharePath"].isString()) {
        VyrUtilities::ShowAlert("错误", "从服务器获取分享链接失败", "确定");
        return sent;
    }
    sharePath = reply["sharePath"].asString();
    return 1;
}
