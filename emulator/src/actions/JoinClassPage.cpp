// The page a scanned class code opens: "pages/joinclass.jsp?classId=…"
// with the teacher's phone and password digest.
#include "Actions.h"

#include "ActionContext.h"
#include "Database.h"
#include "SchoolServer.h"
#include "Seed.h"

using namespace actionsupport;

namespace {

// Title and message both go through htmlEscape, since a class name from the database becomes part
// of the message.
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
    // An unknown phone gets the same words as a wrong password, so the page does not tell which
    // phones have an account.
    if (!user)
        return page("加入班级", "用户名或密码错误");
    const auto check = checkAccountPassword(context.state(), *user, password);
    if (check == PasswordCheck::Locked)
        return page("加入班级", "密码错误次数过多，请稍后再试");
    // A parent with the right password is turned away here with the wrong-password text, before
    // the class is even looked up.
    if (check != PasswordCheck::Right || user->integer("role") == Parent)
        return page("加入班级", "用户名或密码错误");
    // Without a classId no query runs, and the empty result takes the same answer as an id that
    // matches no class.
    const auto theClass = classId ? db.queryOne("SELECT id, name, school_id FROM classes WHERE id = ?", {*classId})
                                  : std::nullopt;
    if (!theClass)
        return page("加入班级", "班级不存在");
    // The account must already belong to the class's school; the null check comes first, so an
    // account without a school never reaches the comparison.
    if (user->isNull("school_id") || theClass->integer("school_id") != user->integer("school_id"))
        return page("加入班级", "你还没有得到授权");
    // The class is joined once the school's director agrees.
    Database::Transaction transaction(db);
    const auto asked = requestToJoin(db, user->integer("id"), theClass->integer("school_id"), theClass->integer("id"));
    // The commit covers each outcome; only Asked has added a row.
    transaction.commit();
    switch (asked) {
    case JoinRequest::AlreadyMember:
        return page("加入班级", "已经加入班级" + theClass->text("name"));
    case JoinRequest::AlreadyAsked:
        return page("加入班级", "已经申请加入班级，不需要再申请");
    case JoinRequest::Failed:
        return page("加入班级", "申请加入班级失败");
    case JoinRequest::Asked:
        break;
    }
    return page("加入班级", "已申请加入" + theClass->text("name") + "，等待园长审核");
}

} // namespace

void registerJoinClassPage(SchoolServer &server)
{
    server.addPage("pages/joinclass.jsp", Page{Access::Public, joinClass});
}
