// The page a scanned class code opens: "pages/joinclass.jsp?classId=…"
// with the teacher's phone and password digest.
#include "Actions.h"

#include "ActionContext.h"
#include "Database.h"
#include "SchoolServer.h"
#include "Seed.h"

using namespace actionsupport;

namespace {

std::string page(const std::string &title, const std::string &message)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><title>"
        + htmlEscape(title) + "</title></head><body style=\"font-family:sans-serif;text-align:center;padding-top:60px\">"
        + "<h2>" + htmlEscape(title) + "</h2><p>" + htmlEscape(message) + "</p></body></html>";
}

std::string joinClass(ActionContext &context)
{
    const auto &form = context.form();
    auto &db = context.db();
    const auto classId = form.integer("classId");
    const auto user = userByPhone(db, form.value("userName"));
    const auto password = form.value("password");
    if (!user)
        return page("加入班级", "用户名或密码错误");
    const auto check = checkAccountPassword(context.state(), *user, password);
    if (check == PasswordCheck::Locked)
        return page("加入班级", "密码错误次数过多，请稍后再试");
    if (check != PasswordCheck::Right || user->integer("role") == Parent)
        return page("加入班级", "用户名或密码错误");
    const auto theClass = classId ? db.queryOne("SELECT id, name, school_id FROM classes WHERE id = ?", {*classId})
                                  : std::nullopt;
    if (!theClass)
        return page("加入班级", "班级不存在");
    if (theClass->integer("school_id") != user->integer("school_id"))
        return page("加入班级", "你还没有得到授权");
    const auto changed = db.run("INSERT OR IGNORE INTO class_teachers(class_id, user_id, is_head) VALUES(?, ?, 0)",
                                {theClass->integer("id"), user->integer("id")});
    if (changed == 0)
        return page("加入班级", "已经加入班级" + theClass->text("name"));
    return page("加入班级", "已成功加入" + theClass->text("name"));
}

} // namespace

void registerJoinClassPage(SchoolServer &server)
{
    server.addPage("pages/joinclass.jsp", Page{Access::Public, joinClass});
}
