/*
 * Links nodes into a tree in which parents share ownership of their children and children point
 * back weakly, so the two links form no reference cycle.
 */
#include "camera/TreeNode.h"

int TreeNode::deep() const
{
    int depth = 0;
    for (auto parent = p_node.lock(); parent; parent = parent->p_node.lock())
        ++depth;
    return depth;
}

void TreeNode::addChild(const std::shared_ptr<TreeNode> &parent, const std::shared_ptr<TreeNode> &node, bool atFront)
{
    if (!parent || !node)
        return;
    // An earlier parent's list is left untouched, so a node being moved must first be taken out of
    // it.
    node->p_node = parent;
    if (atFront)
        parent->children.prepend(node);
    else
        parent->children.append(node);
}

std::shared_ptr<TreeNode> TreeNode::findNodeByKey(const QString &key, const std::shared_ptr<TreeNode> &node)
{
    if (!node)
        return nullptr;
    if (node->key == key)
        return node;
    for (const auto &child : std::as_const(node->children)) {
        if (auto found = findNodeByKey(key, child))
            return found;
    }
    return nullptr;
}

void TreeNode::getNodes(const std::shared_ptr<TreeNode> &node, QList<std::shared_ptr<TreeNode>> &nodes)
{
    if (!node)
        return;
    if (!node->hidden)
        nodes.append(node);
    // Being hidden does not stop the walk: a hidden but expanded node still contributes its
    // children.
    if (!node->expanded)
        return;
    for (const auto &child : std::as_const(node->children))
        getNodes(child, nodes);
}
