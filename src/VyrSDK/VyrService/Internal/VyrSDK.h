#pragma once

#include "VyrSDK/VyrService/Internal/VyrDiscussEntry.h"
#include "VyrSDK/VyrService/Internal/VyrNetTreeSXT.h"
#include "VyrSDK/VyrService/Internal/VyrNodeDetail.h"
#include "VyrSDK/VyrService/Internal/VyrNodeLocation.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CVyrCallBackManager;
struct VyrTreeNodeData;

// The camera SDK's entry points. Queries run synchronously on the caller's
// thread (call them off the main thread); results as their requests give.

// Starts discovery and login; the code arrives through `callback`'s
// OnResult on the main thread (0 = logged in with the node list loaded).
void VyrLogin(const std::string &host, int port, const std::string &userName, const std::string &password,
              const CVyrCallBackManager *callback);
void VyrLogout();
[[nodiscard]] bool VyrIsLoggedIn();
int VyrGetNodeCameras(VyrTreeNodeData *place);
int VyrGetTranspondInfo(const std::string &cameraId, std::string &host, int &port);
// The node tree's root, owned by the SDK; walk it holding Global's lock.
[[nodiscard]] VyrTreeNodeData *VyrGetNodeTree();
void VyrStartPlay(const VyrNetTreeSXT &camera, bool isHistory, const CVyrCallBackManager *callback);
// True when a stop is under way, so OnFinished will follow.
bool VyrStopPlay(const CVyrCallBackManager *callback);

int VyrGetVirtualNodesLocation(const std::vector<std::string> &nodeIds, std::map<std::string, VyrNodeLocation> &out);
int VyrGetVirtualNodesIntroduce(const std::vector<std::string> &nodeIds, std::map<std::string, std::string> &out);
int VyrGetVirtualNodesDetailInfo(const std::string &nodeId, VyrNodeDetail &out);
int VyrGetCamerDetailInfo(const std::string &cameraId, VyrNodeDetail &out);
int VyrGetCamerDiscuss(int start, int limit, const std::string &cameraId, std::vector<VyrDiscussEntry> &out);
int VyrAddCamerDiscuss(const std::string &content, const std::string &cameraId, const std::string &userId,
                       const std::string &refDiscussId);
int VyrDeleteCamerDiscuss(int64_t discussId);
int VyrGetCamerHistoryTime(const std::string &cameraId, const std::string &startTime, const std::string &endTime,
                           int page, const std::string &typeList);
int VyrGetShareUrl(const std::string &cameraId, const std::string &description, const std::string &expiredDate,
                   std::string &sharePath);

// The SDK as one object; nothing needs it beyond its existence.
class VyrSDK final
{
public:
    [[nodiscard]] static VyrSDK &sharedInstance();

private:
    VyrSDK() = default;
};
