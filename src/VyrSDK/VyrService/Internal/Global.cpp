/*
 * Creates the shared Global on first use and guards changes to its node tree, whose root owns all
 * nodes linked below it.
 */
#include "VyrSDK/VyrService/Internal/Global.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

Global &Global::Instance()
{
    static Global global;
    return global;
}

Global::Global()
{
    m_nMsgId = GetTickMs();
    VyrLog("Global::Init OK");
}

void Global::AddNode(VyrTreeNodeData *record, VyrTreeNodeData *parent)
{
    if (!record)
        return;
    // The mutex is recursive, so callers may already hold it.
    auto lock = Lock();
    record->parent = parent;
    if (parent)
        parent->children.emplace_back(record);
    else
        m_pNodeTree.reset(record);
}

void Global::FreeNodeTree()
{
    auto lock = Lock();
    m_pNodeTree.reset();
}
