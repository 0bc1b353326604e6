/*
 * Registers the action handlers of the main and live services on a SchoolServer, and supplies
 * helpers for account checks, user lookups, profile replies and text handling. A password check
 * asks the guard before comparing and reports the outcome back to it; passwordRefusal() then turns
 * a refusal into a reply.
 */
#include "Actions.h"

#include "ActionContext.h"
#include "Database.h"
#include "SchoolServer.h"
#include "Seed.h"

#include <chrono>

// Most groups need only the action registry; four are given the whole server instead.
void registerMainActions(SchoolServer &server)
{
    auto &registry = server.actions();
    registerUserActions(registry);
    registerUserAccountActions(registry);
    registerTeacherActions(registry);
    registerUserStudentActions(registry);
    registerAddressActions(registry);
    registerCardActions(registry);
    registerFeedBackActions(registry);
    registerAppUpgradeActions(registry);
    registerAuthorityActions(registry);
    registerCycleRecipesRelActions(registry);
    registerFileActions(registry);
    registerCameraActions(registry);
    registerCameraContactActions(registry);
    registerJoinClassPage(server);
    registerTalkRecordPage(server);
    registerEmchatUserActions(registry);
    registerChatContactActions(registry);
    registerTalkRecordActions(registry);
    registerDiscussActions(registry);
    registerNoticeActions(server);
    registerSchoolAffairActions(registry);
    registerAttendanceActions(registry);
    registerMapActions(registry);
    registerPhotoAlbumActions(registry);
    registerJoinRequestActions(registry);
    registerMenuActions(server);
    registerHomeworkActions(registry);
}

void registerLiveActions(SchoolServer &server)
{
    registerLiveUserActions(server.actions());
    registerLessonActions(server);
    registerLiveRoomActions(server);
}

namespace actionsupport {

// The row must carry id, pw_salt and pw_hash, as one from userById() or userByPhone() does.
PasswordCheck checkAccountPassword(EmulatorState &state, const DbRow &user, const std::string &md5)
{
    auto &guard = state.passwordGuard();
    const auto id = user.integer("id");
    // Asked before the password is looked at, so even the right one is refused during a lock, and
    // the attempt is not counted as another failure.
    if (guard.locked(id))
        return PasswordCheck::Locked;
    // Text that is not 32 hex digits skips the hash comparison but still counts as a wrong
    // password below.
    if (isMd5Hex(md5) && checkPassword(user.text("pw_salt"), user.text("pw_hash"), md5)) {
        guard.succeeded(id);
        return PasswordCheck::Right;
    }
    // The setting is read at each failure, with the start-up option as its default, so a changed
    // lock time applies from the next wrong password.
    guard.failed(id, std::chrono::seconds(state.settingInt("password.lockSeconds", state.options().passwordLockSeconds)));
    return PasswordCheck::Wrong;
}

// The caller picks the status; only a lock adds an error text, so a wrong password is answered by
// the status alone.
Json::Value passwordRefusal(PasswordCheck check, int status)
{
    auto refusal = reply::status(status);
    if (check == PasswordCheck::Locked)
        refusal["error"] = "too many wrong passwords: try again later";
    return refusal;
}

std::optional<DbRow> userById(Database &db, std::int64_t id)
{
    // Returns the whole row, password salt and hash included, so replies should be built field by
    // field as profile() does.
    return db.queryOne("SELECT * FROM users WHERE id = ?", {id});
}

std::optional<DbRow> userByPhone(Database &db, const std::string &phone)
{
    return db.queryOne("SELECT * FROM users WHERE phone = ?", {phone});
}

std::int64_t schoolOf(Database &db, std::int64_t userId)
{
    const auto row = db.queryOne("SELECT school_id FROM users WHERE id = ?", {userId});
    // 0 stands for a user who does not exist.
    return row ? row->integer("school_id") : 0;
}

Json::Value profile(Database &db, const DbRow &user)
{
    Json::Value info(Json::objectValue);
    info["userId"] = Json::Int64(user.integer("id"));
    info["userName"] = user.text("phone");
    info["roleId"] = Json::Int64(user.integer("role"));
    info["isDirector"] = user.integer("role") == Director ? "Y" : "N";
    info["nick"] = user.text("nick");
    info["sex"] = user.text("sex");
    info["sign"] = user.text("sign");
    info["praiseCount"] = Json::Int64(user.integer("praise_count"));
    info["picturePath"] = user.text("picture_path");
    info["backgroundPath"] = user.text("background_path");
    // An unset address or school is sent as an empty string, so the key is present either way but
    // its type varies between number and string.
    info["addressId"] = user.isNull("address_id") ? Json::Value("") : Json::Value(Json::Int64(user.integer("address_id")));
    info["schoolId"] = user.isNull("school_id") ? Json::Value("") : Json::Value(Json::Int64(user.integer("school_id")));
    // Sent as a list though it holds one school at most; it stays empty when the user has none or
    // the school's row is gone.
    Json::Value schools(Json::arrayValue);
    if (!user.isNull("school_id")) {
        if (const auto school = db.queryOne("SELECT id, name, address_id FROM schools WHERE id = ?",
                                            {user.integer("school_id")})) {
            Json::Value entry(Json::objectValue);
            entry["schoolId"] = Json::Int64(school->integer("id"));
            entry["schoolName"] = school->text("name");
            entry["addressId"] = Json::Int64(school->integer("address_id"));
            entry["userName"] = user.text("phone");
            schools.append(entry);
        }
    }
    info["stuSchoolAdrIdList"] = schools;
    return info;
}

std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // Each input character is handled once, so inserted ampersands are not escaped again: "a<b"
    // becomes "a&lt;b". With both quote marks covered, the result also fits inside a quoted
    // attribute.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

bool fitsLength(const std::string &text, size_t maxBytes)
{
    // Counts bytes, not characters: in UTF-8 a Chinese character usually takes 3, so a limit of 30
    // holds ten of them.
    return text.size() <= maxBytes;
}

bool isMd5Hex(const std::string &text)
{
    if (text.size() != 32)
        return false;
    for (const char c : text) {
        // Accepts both letter cases; the explicit ranges do not depend on the locale.
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace actionsupport
