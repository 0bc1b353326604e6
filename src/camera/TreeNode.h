#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

struct VyrTreeNodeData;

// A node of the camera lists: a place or a camera. A camera node plays when
// `deviceID` is set and `isOnline`; the camera record behind it (relay
// address, camera id) is `m_pNodeData`, owned by whoever built it.
class TreeNode final
{
public:
    std::weak_ptr<TreeNode> p_node;
    QVariant data;
    QString title;
    QString key;
    bool expanded = false;
    QList<std::shared_ptr<TreeNode>> children;
    bool hidden = false;
    VyrTreeNodeData *m_pNodeData = nullptr;
    QString deviceID;
    bool isOnline = false;

    // Number of ancestors.
    [[nodiscard]] int deep() const;

    // Makes `node` the child of `parent`, first or last.
    static void addChild(const std::shared_ptr<TreeNode> &parent, const std::shared_ptr<TreeNode> &node, bool atFront);
    [[nodiscard]] int childrenCount() const { return int(children.size()); }
    [[nodiscard]] bool hasChildren() const { return !children.isEmpty(); }

    // Depth first, the node before its children: the first with that key.
    [[nodiscard]] static std::shared_ptr<TreeNode> findNodeByKey(const QString &key,
                                                                 const std::shared_ptr<TreeNode> &node);
    // Appends the node unless hidden, then the children of an expanded node.
    static void getNodes(const std::shared_ptr<TreeNode> &node, QList<std::shared_ptr<TreeNode>> &nodes);
};
