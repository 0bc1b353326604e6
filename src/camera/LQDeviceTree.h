#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TreeNode;
struct VyrTreeNodeData;

// The camera cloud's own places and cameras (the node list of the camera
// cloud's login) as a tree of nodes, flattened for a list. One per process;
// every operation may run on any thread (one lock keeps them apart). Nothing
// on screen uses it today; the camera wrapper asks whether it is loaded.
class LQDeviceTree final
{
public:
    static inline const QString kExpiredSuffix = QStringLiteral("(已到期)");

    [[nodiscard]] static LQDeviceTree &shareInstance();

    // Loaded first when there is no root yet.
    [[nodiscard]] std::shared_ptr<TreeNode> root();
    [[nodiscard]] QList<std::shared_ptr<TreeNode>> nodesArray();

    void loadData();
    void AddUINodebyNodeData(const std::shared_ptr<TreeNode> &parent, VyrTreeNodeData *record);
    void loadNodes();
    [[nodiscard]] static bool isNodeOnline(const VyrTreeNodeData *record);

    // The next or previous playable camera of the same place, or null.
    [[nodiscard]] std::shared_ptr<TreeNode> GetNextNode(const std::shared_ptr<TreeNode> &node);
    [[nodiscard]] std::shared_ptr<TreeNode> GetPrevNode(const std::shared_ptr<TreeNode> &node);
    [[nodiscard]] std::shared_ptr<TreeNode> GetNodeByCameraID(const std::string &cameraId);

    // A place's cameras, asked of the camera cloud the first time (blocks).
    [[nodiscard]] QList<std::shared_ptr<TreeNode>> getCamersArrayWithNode(const std::shared_ptr<TreeNode> &node);
    [[nodiscard]] QList<std::shared_ptr<TreeNode>> allCamerArray();
    // Off the main thread; `success` gets the cameras, online ones first, on
    // the main thread. `failure` is never called.
    void getAllCamerasWithNode(const std::shared_ptr<TreeNode> &node,
                               std::function<void(const QList<std::shared_ptr<TreeNode>> &)> success,
                               std::function<void()> failure);

    [[nodiscard]] bool isLogined();
    void quit();

private:
    LQDeviceTree() = default;
    void loadDataLocked();
    void loadNodesLocked();
    [[nodiscard]] std::shared_ptr<TreeNode> neighbour(const std::shared_ptr<TreeNode> &node, int step);

    std::recursive_mutex m_mutex;
    std::shared_ptr<TreeNode> m_root;
    QList<std::shared_ptr<TreeNode>> m_nodesArray;
};
