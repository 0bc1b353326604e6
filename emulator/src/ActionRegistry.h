#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <string>

class ActionContext;

// Who may call an action.
enum class Access {
    Public,   // anyone (login, SMS codes, registration)
    SignedIn, // a session opened by "user_login.action": else -500, or -502 when replaced
};

struct Action
{
    Access access = Access::SignedIn;
    std::string right; // a right of the user's role (authority table); refused with -501
    std::function<Json::Value(ActionContext &)> handler;
};

// Action name ("user_getInfo.action") to handler, one registry per base.
class ActionRegistry final
{
public:
    void add(const std::string &name, Action action);
    void add(const std::string &name, Access access, std::function<Json::Value(ActionContext &)> handler);
    [[nodiscard]] const Action *find(const std::string &name) const;
    [[nodiscard]] size_t size() const { return m_actions.size(); }

private:
    std::map<std::string, Action> m_actions;
};
