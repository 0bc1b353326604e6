#include "camera/TreeNode.h"

int TreeNode::deep() const
{
    int depth = 0;
    for (auto parent = p_node.lock(); parent; parent = parent->p_node.lock())
        ++depth;
    return depth;
}
