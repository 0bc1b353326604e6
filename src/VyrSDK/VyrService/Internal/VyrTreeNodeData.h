#pragma once

#include "VyrSDK/VyrService/Internal/VyrNetTreeSXT.h"
#include "VyrSDK/VyrService/Internal/VyrTreeJiedian.h"

#include <memory>
#include <vector>

// One record of the node tree: a place (`node`) or a camera (`camera`).
// Owns its records and its children; freeing it frees the subtree.
struct VyrTreeNodeData
{
    std::unique_ptr<VyrTreeJiedian> node;
    std::unique_ptr<VyrNetTreeSXT> camera;
    VyrTreeNodeData *parent = nullptr;
    std::vector<std::unique_ptr<VyrTreeNodeData>> children;
};
