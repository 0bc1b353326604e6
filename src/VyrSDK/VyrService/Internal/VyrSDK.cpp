/*
 * Forms the SDK's outer interface as free functions that forward to singletons. Login, logout and
 * playback go to CVyrPlayManager, queries about places and cameras go to CVyrControlLink, and
 * login data and the node tree live in Global under its lock. Most of the logic here adapts data:
 * id lists become one text, answers are matched back to ids by position, and some negative results
 * are reduced to -1.
 */
#include "VyrSDK/VyrService/Internal/VyrSDK.h"

#include "VyrSDK/VyrService/Internal/CVyrControlLink.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

namespace {

// Writes the separator before each item but the first, so "a" and "b" give "a;b" and an empty list
// gives empty text.
std::string joined(const std::vector<std::string> &ids)
{
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            out += ';';
        out += ids[i];
    }
    return out;
}

} // namespace

VyrSDK &VyrSDK::sharedInstance()
{
    static VyrSDK sdk;
    return sdk;
}

void VyrLogin(const std::string &host, int port, const std::string &userName, const std::string &password,
              const CVyrCallBackManager *callback)
{
    VyrLog("\n***************************\nVyrSDK v0.17 14.12.10**********************");
    auto &manager = CVyrPlayManager::Instance();
    {
        // The login data is stored before discovery starts, and the inner block releases the lock
        // before Discover is called.
        auto &global = Global::Instance();
        auto lock = global.Lock();
        global.m_strUserName = userName;
        global.m_strPassword = password;
        global.m_strMasterHost = host;
        global.m_nMasterPort = port;
    }
    manager.Discover(callback);
}

void VyrLogout()
{
    CVyrPlayManager::Instance().Logout();
}

bool VyrIsLoggedIn()
{
    return CVyrPlayManager::Instance().IsLoggedIn();
}

int VyrGetNodeCameras(VyrTreeNodeData *place)
{
    return CVyrControlLink::Instance().GetNodeSxt(place);
}

int VyrGetTranspondInfo(const std::string &cameraId, std::string &host, int &port)
{
    return CVyrControlLink::Instance().GetSxtInfoById(cameraId, host, port);
}

VyrTreeNodeData *VyrGetNodeTree()
{
    auto &global = Global::Instance();
    auto lock = global.Lock();
    // The lock covers only the reading of the pointer. Global keeps ownership, so the caller must
    // not delete the tree.
    return global.m_pNodeTree.get();
}

void VyrStartPlay(const VyrNetTreeSXT &camera, bool isHistory, const CVyrCallBackManager *callback)
{
    CVyrPlayManager::Instance().StartPlay(camera, isHistory, callback);
}

bool VyrStopPlay(const CVyrCallBackManager *callback)
{
    return CVyrPlayManager::Instance().StopPlay(callback);
}

int VyrGetVirtualNodesLocation(const std::vector<std::string> &nodeIds, std::map<std::string, VyrNodeLocation> &out)
{
    std::vector<VyrNodeLocation> locations;
    const int result = CVyrControlLink::Instance().GetVirtualNodesLocation(joined(nodeIds), locations);
    // Only a result of 1 fills the map. Locations belong to ids by position, and the shorter list
    // sets the limit: three ids with two locations fill two entries and leave the third id's entry
    // as it was.
    if (result == 1)
        for (size_t i = 0; i < locations.size() && i < nodeIds.size(); ++i)
            out[nodeIds[i]] = locations[i];
    return result;
}

int VyrGetVirtualNodesIntroduce(const std::vector<std::string> &nodeIds, std::map<std::string, std::string> &out)
{
    std::string text;
    const int result = CVyrControlLink::Instance().GetVirtualNodesIntroduce(joined(nodeIds), text);
    if (result == 1) {
        // VyrSplit keeps empty parts, which holds the positions in step with the ids: "a;;b" for
        // three ids gives the second one an empty text instead of the third one's.
        const auto parts = VyrSplit(text, ';');
        for (size_t i = 0; i < parts.size() && i < nodeIds.size(); ++i)
            out[nodeIds[i]] = parts[i];
    }
    return result;
}

int VyrGetVirtualNodesDetailInfo(const std::string &nodeId, VyrNodeDetail &out)
{
    // Places and cameras share this call and differ only in the last argument, 202 here and 203
    // for a camera.
    return CVyrControlLink::Instance().GetNodeDetailInfo(nodeId, out, 202);
}

int VyrGetCamerDetailInfo(const std::string &cameraId, VyrNodeDetail &out)
{
    return CVyrControlLink::Instance().GetNodeDetailInfo(cameraId, out, 203);
}

int VyrGetCamerDiscuss(int start, int limit, const std::string &cameraId, std::vector<VyrDiscussEntry> &out)
{
    return CVyrControlLink::Instance().GetCamerDiscuss(start, limit, cameraId, out);
}

int VyrAddCamerDiscuss(const std::string &content, const std::string &cameraId, const std::string &userId,
                       const std::string &refDiscussId)
{
    const int result = CVyrControlLink::Instance().AddCamerDiscuss(content, cameraId, userId, refDiscussId);
    // Callers see a single failure value: -7 becomes -1, while zero and positive results pass
    // unchanged.
    return result < 0 ? -1 : result;
}

int VyrDeleteCamerDiscuss(int64_t discussId)
{
    // Here a negative result is passed on as it is, not reduced to -1.
    return CVyrControlLink::Instance().DeleteCamerDiscuss(discussId);
}

int VyrGetCamerHistoryTime(const std::string &cameraId, const std::string &startTime, const std::string &endTime,
                           int page, const std::string &typeList)
{
    const int result = CVyrControlLink::Instance().GetCamerHistoryTime(cameraId, startTime, endTime, page, typeList);
    return result < 0 ? -1 : result;
}

int VyrGetShareUrl(const std::string &cameraId, const std::string &description, const std::string &expiredDate,
                   std::string &sharePath)
{
    // The path is received in a local, so `sharePath` keeps its old value when the call fails.
    std::string path;
    const int result = CVyrControlLink::Instance().GetShareUrl(cameraId, description, expiredDate, path);
    if (result >= 0)
        sharePath = path;
    return result < 0 ? -1 : result;
}
