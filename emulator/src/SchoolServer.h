#pragma once

#include "ActionRegistry.h"
#include "EmulatorState.h"
#include "Form.h"
#include "HttpService.h"
#include "ImageStore.h"

#include <functional>
#include <map>
#include <vector>

class ActionContext;

// A web page of the school server (HTML), given the same context as actions.
struct Page
{
    Access access = Access::Public;
    std::function<std::string(ActionContext &)> handler;
};

// The school server ("/OrbitCampus") or the live server ("/OrbitCast"):
// form POSTs to "<base>/<action>" answered with JSON, sessions by a cookie
// scoped to the base's path.
class SchoolServer final : public HttpService
{
public:
    SchoolServer(EmulatorState &state, Base base);

    [[nodiscard]] ActionRegistry &actions() { return m_actions; }
    void addPage(const std::string &path, Page page); // path below the base: "pages/joinclass.jsp"

    static constexpr const char *kSessionCookie = "JSESSIONID";

private:
    [[nodiscard]] bool refuseBeforeBody(const http::Request &request, http::Response &response) override;

private:
    // The body as read here (the library's own form reading stops at 8 KB).
    struct Body
    {
        std::string text;
        http::MultipartFormDataMap parts;
        bool complete = true;
    };

    void route(const http::Request &request, const Body &body, http::Response &response);
    // Answers one action; returns the reply's "status" (0 when it has none) for the request log.
    int handleAction(const std::string &name, const http::Request &request, const Body &body,
                     http::Response &response);
    void handlePage(const Page &page, const http::Request &request, const Body &body, http::Response &response);
    [[nodiscard]] std::optional<Form> readForm(const http::Request &request, const Body &body,
                                               std::string *error) const;
    [[nodiscard]] static std::vector<std::string> cookieIds(const http::Request &request);
    [[nodiscard]] std::optional<Session> sessionOf(const http::Request &request);
    [[nodiscard]] std::optional<Session> lapsedSessionOf(const http::Request &request);
    void applyCookie(const ActionContext &context, http::Response &response) const;

    Base m_base;
    size_t m_maxBody;
    ActionRegistry m_actions;
    std::map<std::string, Page> m_pages;
    ImageStore m_images;
};
