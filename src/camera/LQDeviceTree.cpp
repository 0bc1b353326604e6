/*
 * Mirrors the camera SDK's tree of places and cameras in TreeNode objects and answers questions
 * about it. loadDataLocked builds the tree under a hidden root, and loadNodesLocked flattens it
 * into m_nodesArray, which the neighbour and id searches read. Each node keeps a raw pointer to
 * its SDK record, so quit() has to run before those records are freed. Where both locks are
 * needed, m_mutex is taken first and the SDK's lock second; the reverse order could deadlock.
 * m_mutex is recursive because the public methods call one another while holding it.
 */
#include "camera/LQDeviceTree.h"

#include "camera/TreeNode.h"

#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrSDK.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

LQDeviceTree &LQDeviceTree::shareInstance()
{
    static LQDeviceTree tree;
    return tree;
}

std::shared_ptr<TreeNode> LQDeviceTree::root()
{
    std::lock_guard lock(m_mutex);
    // Null is still returned when the SDK has no tree yet; the next call then tries again.
    if (!m_root)
        loadDataLocked();
    return m_root;
}

QList<std::shared_ptr<TreeNode>> LQDeviceTree::nodesArray()
{
    std::lock_guard lock(m_mutex);
    if (!m_root)
        loadDataLocked();
    return m_nodesArray;
}

void LQDeviceTree::loadData()
{
    std::lock_guard lock(m_mutex);
    loadDataLocked();
}

void LQDeviceTree::loadDataLocked()
{
    VyrTreeNodeData *record = VyrGetNodeTree();
    // Without a new record the old tree, if there is one, stays in place.
    if (!record)
        return;
    auto root = std::make_shared<TreeNode>();
    root->expanded = true;
    root->hidden = true;
    AddUINodebyNodeData(root, record);
    // Assigned once the new tree is complete, and followed by the flattening so that m_nodesArray
    // never mixes nodes of two trees.
    m_root = root;
    loadNodesLocked();
}

// Copies one record into parent and adds a node for each of its children, going deeper for places
// that have children of their own. It adds without clearing, so a second call for a filled parent
// would list its children twice. The recursion takes both locks again on the same thread.
void LQDeviceTree::AddUINodebyNodeData(const std::shared_ptr<TreeNode> &parent, VyrTreeNodeData *record)
{
    if (!parent || !record)
        return;
    std::lock_guard lock(m_mutex);
    // The SDK's receive thread changes these records under the same lock.
    auto sdkLock = Global::Instance().Lock();
    if (record->node) {
        parent->title = QString::fromStdString(record->node->nodeName);
        parent->key = QString::fromStdString(record->node->nodeId);
    }
    parent->m_pNodeData = record;
    for (const auto &childRecord : record->children) {
        VyrTreeNodeData *child = childRecord.get();
        auto node = std::make_shared<TreeNode>();
        node->m_pNodeData = child;
        if (child->node) {
            node->title = QString::fromStdString(child->node->nodeName);
            node->key = QString::fromStdString(child->node->nodeId);
            node->isOnline = child->node->active != 0;
            TreeNode::addChild(parent, node, false);
            if (!child->children.empty())
                AddUINodebyNodeData(node, child);
        } else if (child->camera) {
            // An expiry entry of 0 marks a camera whose service has ended.
            node->title = QString::fromStdString(child->camera->cameraName)
                + (child->camera->expired ? QString() : kExpiredSuffix);
            node->deviceID = QString::fromStdString(child->camera->cameraId);
            node->isOnline = child->camera->active != 0;
            // A camera's key is the id of the place it belongs to; its own id is in deviceID.
            node->key = QString::fromStdString(child->camera->nodeId);
            TreeNode::addChild(parent, node, true);
        }
    }
}

// Cameras added later by getCamersArrayWithNode enter m_nodesArray only when the list is rebuilt,
// here or by a fresh load.
void LQDeviceTree::loadNodes()
{
    std::lock_guard lock(m_mutex);
    loadNodesLocked();
}

void LQDeviceTree::loadNodesLocked()
{
    m_nodesArray.clear();
    TreeNode::getNodes(m_root, m_nodesArray);
}

bool LQDeviceTree::isNodeOnline(const VyrTreeNodeData *record)
{
    if (!record)
        return false;
    auto lock = Global::Instance().Lock();
    return record->node && record->node->cameraOnlineCount > 0;
}

std::shared_ptr<TreeNode> LQDeviceTree::GetNextNode(const std::shared_ptr<TreeNode> &node)
{
    return neighbour(node, 1);
}

std::shared_ptr<TreeNode> LQDeviceTree::GetPrevNode(const std::shared_ptr<TreeNode> &node)
{
    return neighbour(node, -1);
}

// Walks the flat list in a circle from the given node, one step forward or back, to the first
// camera of the same place that is in service and online. Returns null when there is none, so the
// caller never gets the starting node back as its own neighbour.
std::shared_ptr<TreeNode> LQDeviceTree::neighbour(const std::shared_ptr<TreeNode> &node, int step)
{
    std::lock_guard lock(m_mutex);
    if (!node || !node->m_pNodeData)
        return nullptr;
    auto sdkLock = Global::Instance().Lock();
    const VyrTreeNodeData *record = node->m_pNodeData;
    // For a camera this is the id of the place that holds it, for a place its own id, so the
    // search can start from either.
    std::string place;
    if (record->camera)
        place = record->camera->nodeId;
    else if (record->node)
        place = record->node->nodeId;
    const int count = int(m_nodesArray.size());
    if (count < 1)
        return nullptr;
    const int at = int(m_nodesArray.indexOf(node));
    // Adding count keeps the index from going negative: with 5 nodes, stepping back from 0 gives
    // (0 - 1 + 5) % 5 = 4.
    int index = at < 0 ? 0 : (at + step + count) % count;
    for (int visit = 1; visit < count; ++visit) {
        const auto &candidate = m_nodesArray.at(index);
        // expired must be nonzero here, as 0 marks a camera whose service has ended.
        const VyrTreeNodeData *data = candidate->m_pNodeData;
        if (data && data->camera && data->camera->expired && data->camera->active == 1
            && data->camera->nodeId == place)
            return candidate;
        index = (index + step + count) % count;
    }
    return nullptr;
}

// Searches the flattened list without loading it, so the result is null before the first load.
std::shared_ptr<TreeNode> LQDeviceTree::GetNodeByCameraID(const std::string &cameraId)
{
    std::lock_guard lock(m_mutex);
    auto sdkLock = Global::Instance().Lock();
    for (const auto &node : std::as_const(m_nodesArray)) {
        const VyrTreeNodeData *data = node->m_pNodeData;
        if (data && data->camera && data->camera->cameraId == cameraId)
            return node;
    }
    return nullptr;
}

QList<std::shared_ptr<TreeNode>> LQDeviceTree::getCamersArrayWithNode(const std::shared_ptr<TreeNode> &node)
{
    std::lock_guard lock(m_mutex);
    if (!m_root)
        loadDataLocked();
    if (!node)
        return {};
    VyrTreeNodeData *record = node->m_pNodeData;
    {
        auto sdkLock = Global::Instance().Lock();
        // Returned as it stands when there is nothing to ask for: the record isn't a place, or
        // both its camera count and its reserved value are zero or less.
        if (!record || !record->node || (record->node->cameraCount < 1 && record->node->reserved <= 0))
            return node->children;
        // Children on either side mean the cameras were fetched before. Asking again would add
        // them twice.
        if (node->hasChildren() || !record->children.empty())
            return node->children;
    }
    // Not under the SDK's lock: the reply is read by its receive thread.
    if (VyrGetNodeCameras(record) == 0)
        AddUINodebyNodeData(node, record);
    return node->children;
}

QList<std::shared_ptr<TreeNode>> LQDeviceTree::allCamerArray()
{
    std::lock_guard lock(m_mutex);
    QList<std::shared_ptr<TreeNode>> cameras;
    const auto top = root();
    if (!top)
        return cameras;
    // Goes one level down: the children of each top place are joined in tree order. The loop runs
    // over a copy of the list, and each place not fetched yet costs one blocking request.
    for (const auto &place : QList(top->children)) {
        const auto list = getCamersArrayWithNode(place);
        if (!list.isEmpty())
            cameras.append(list);
    }
    return cameras;
}

void LQDeviceTree::getAllCamerasWithNode(const std::shared_ptr<TreeNode> &node,
                                         std::function<void(const QList<std::shared_ptr<TreeNode>> &)> success,
                                         std::function<void()>)
{
    // Node and callback are captured by value to stay alive until the pool thread runs; the tree
    // itself is a process-wide static.
    QThreadPool::globalInstance()->start([this, node, success] {
        QList<std::shared_ptr<TreeNode>> list;
        const auto onlineFirst = [](const std::shared_ptr<TreeNode> &a, const std::shared_ptr<TreeNode> &b) {
            return a->isOnline && !b->isOnline;
        };
        {
            std::lock_guard lock(m_mutex);
            if (node) {
                (void)getCamersArrayWithNode(node);
                // Sorts the node's own children, so the tree keeps the new order too. In the
                // branch below just the joined copy is sorted. The stable sort keeps the earlier
                // order among cameras with the same state.
                std::stable_sort(node->children.begin(), node->children.end(), onlineFirst);
                list = node->children;
            } else {
                list = allCamerArray();
                std::stable_sort(list.begin(), list.end(), onlineFirst);
            }
        }
        auto *app = QCoreApplication::instance();
        if (!app || !success)
            return;
        // Queued to the application object's thread and posted after the lock is released, so
        // success doesn't run under m_mutex and may call the tree again.
        QMetaObject::invokeMethod(app, [success, list] { success(list); }, Qt::QueuedConnection);
    });
}

// Just looks at the root and never loads it, unlike root(), so asking has no side effect.
bool LQDeviceTree::isLogined()
{
    std::lock_guard lock(m_mutex);
    return m_root != nullptr;
}

// Drops the tree and the flat list together, as both hold nodes that point at SDK records. Code
// that still holds a node afterwards must not follow its m_pNodeData. The next root() or
// nodesArray() loads afresh.
void LQDeviceTree::quit()
{
    std::lock_guard lock(m_mutex);
    m_root.reset();
    m_nodesArray.clear();
}
