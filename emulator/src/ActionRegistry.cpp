/*
 * Keeps handlers by action name; adding a name again replaces its earlier entry.
 */
#include "ActionRegistry.h"

void ActionRegistry::add(const std::string &name, Action action)
{
    m_actions[name] = std::move(action);
}

void ActionRegistry::add(const std::string &name, Access access, std::function<Json::Value(ActionContext &)> handler)
{
    // No right is set here, so only the access level restricts the action.
    Action action;
    action.access = access;
    action.handler = std::move(handler);
    add(name, std::move(action));
}

const Action *ActionRegistry::find(const std::string &name) const
{
    const auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : &it->second;
}
