// Login, SMS check codes, password recovery and change, registration.
#include "Actions.h"

#include "ActionContext.h"
#include "ActionRegistry.h"
#include "Crypto.h"
#include "Database.h"
#include "Seed.h"

#include <cstdio>

using namespace actionsupport;

namespace {

constexpr std::int64_t kCodeLifetime = 600;   // seconds an SMS code stays good
constexpr std::int64_t kCodeAttempts = 5;     // wrong guesses before a code is dropped
// How long a passed check code allows a password reset or a registration, counted on the steady
// clock so that changes to the system time don't stretch or cut it.
constexpr auto kVerifiedLifetime = std::chrono::minutes(10);

// True when this session passed a code of the given type for this phone within kVerifiedLifetime.
// The type must match, so a code sent for registration (type 1) doesn't open a password reset
// (type 2). The test for an empty phone matters because resetPassword passes the session's own
// verifiedPhone, which would otherwise equal itself even when nothing was verified.
bool freshlyVerified(const ActionContext &context, const std::string &phone, const char *type)
{
    const auto &session = context.session();
    return session && !session->verifiedPhone.empty() && session->verifiedPhone == phone
        && session->verifiedType == type
        && std::chrono::steady_clock::now() - session->verifiedAt < kVerifiedLifetime;
}

// Called after a successful reset or registration, so one passed code pays for one such change;
// freshlyVerified fails as soon as verifiedPhone is empty.
void forgetVerification(ActionContext &context)
{
    context.updateSession([](Session &session) {
        session.verifiedPhone.clear();
        session.verifiedType.clear();
    });
}

// Shared by the full login (status 1) and the one that still waits for the SMS check (-410), so
// both replies carry the same account fields.
Json::Value loginReply(ActionContext &context, const DbRow &user, int status)
{
    auto value = reply::status(status);
    value["userId"] = Json::Int64(user.integer("id"));
    value["userName"] = user.text("phone");
    value["isDirector"] = user.integer("role") == Director ? "Y" : "N";
    value["imageServerUrl"] = context.state().imageServerUrl();
    return value;
}

// A sign-in on `device` ends the account's sessions on her other devices.
// The live server knows no devices, so a sign-in that ended another
// device's sessions ends every live session of hers as well (her tickets
// and room places with them): the phone signing in opens its own live
// session after this one.
void endSessionsElsewhere(ActionContext &context, std::int64_t userId, const std::string &device)
{
    auto &state = context.state();
    // The current session's id is read here, so a session must exist: login and checkCode both
    // call this after updateSession. It tells the main base which session to spare.
    if (state.sessions(Base::Main).replaceOthers(userId, device, context.session()->id) > 0)
        (void)state.sessions(Base::Live).replaceOthers(userId, {}, {});
}

// The device a login without "identifyCode" (the silent re-login after -500)
// renews: that of the caller's own session of this account, live or lapsed.
// None when the cookie is missing or belongs to someone else.
std::string renewedDevice(const ActionContext &context, std::int64_t userId)
{
    // The live session is tried before the lapsed one. A login that still waits for its SMS check
    // is stored under pendingUserId instead of userId, so it can't be used here to get round the
    // check.
    for (const auto *session : {&context.session(), &context.lapsedSession()}) {
        if (*session && (*session)->userId == userId && !(*session)->device.empty())
            return (*session)->device;
    }
    return {};
}

// Both bases. The main base binds the account to the devices that proved
// themselves: an unknown "identifyCode" gets -410 and a session that counts
// only after the SMS check. A login without "identifyCode" is malformed,
// except the silent re-login that renews the caller's own session of the
// account (its cookie names it): that keeps the session's device. The live
// server knows no devices.
Json::Value login(ActionContext &context)
{
    // The order of the refusals matters: a disabled account (-7) or a parent's account (-9) is
    // reported after the password has proved right, so someone without the password doesn't learn
    // either.
    const auto &form = context.form();
    if (!form.has("userName") || !form.has("password"))
        return reply::malformed("userName and password are required");
    const auto phone = form.value("userName");
    const auto password = form.value("password");
    auto device = form.value("identifyCode");
    if (!fitsLength(device, 128))
        return reply::malformed("identifyCode too long");
    if (!isPhoneNumber(phone))
        return reply::status(-10);
    auto &db = context.db();
    const auto user = userByPhone(db, phone);
    if (!user)
        return reply::status(-2);
    // The second argument is the status for this caller's wrong password: -4 here, -5 in
    // changePassword.
    if (const auto check = checkAccountPassword(context.state(), *user, password); check != PasswordCheck::Right)
        return passwordRefusal(check, -4);
    if (user->integer("disabled") != 0)
        return reply::status(-7);
    if (user->integer("role") == Parent)
        return reply::status(-9);
    const auto userId = user->integer("id");

    if (context.base() == Base::Main) {
        bool known = false;
        if (device.empty()) {
            // A device found this way counts as known without a look at the devices table, because
            // the session that carries it belongs to the same account.
            device = renewedDevice(context, userId);
            if (device.empty())
                return reply::malformed("identifyCode is required");
            known = true;
        } else {
            // Reading the device list and adding the first device belong to one transaction, so
            // the row is written on the strength of the list just read.
            Database::Transaction transaction(db);
            const auto devices = db.query("SELECT identify_code FROM devices WHERE user_id = ?", {userId});
            for (const auto &row : devices)
                known = known || row.text("identify_code") == device;
            // An account without devices takes the first one that logs in with the right password.
            // Device "A" is stored and let in; a later login from "B" finds one row that differs,
            // leaves known false and gets -410.
            if (devices.empty()) {
                db.run("INSERT INTO devices(user_id, identify_code) VALUES(?, ?)", {userId, device});
                known = true;
            }
            transaction.commit();
        }
        if (!known) {
            // The new session holds pendingUserId and the device but no userId, so it isn't signed
            // in yet. checkCode turns it into a full session when a type 3 code passes with the
            // same identifyCode.
            context.renewSession();
            context.updateSession([&](Session &session) {
                session.pendingUserId = userId;
                session.device = device;
            });
            return loginReply(context, *user, -410);
        }
    } else if (device.empty() && context.session()) {
        // On the live base a missing identifyCode is no error; the device of the current session
        // is carried over. It has to be read before renewSession below replaces that session.
        device = context.session()->device;
    }
    context.renewSession();
    context.updateSession([&](Session &session) {
        session.userId = userId;
        session.device = device;
    });
    // This comes after the new session is filled in, since endSessionsElsewhere needs its id.
    // Logins to the live base end no other sessions.
    if (context.base() == Base::Main && !device.empty())
        endSessionsElsewhere(context, userId, device);
    return loginReply(context, *user, 1);
}

Json::Value logout(ActionContext &context)
{
    context.endSession();
    return reply::ok();
}

// Type 1 is for registerUser and needs a phone without an account; type 2 is for resetPassword and
// type 3 for binding a device, and both need an existing account. A code is stored, logged and put
// in the outbox in one transaction, then printed.
Json::Value sendCheckCode(ActionContext &context)
{
    const auto &form = context.form();
    const auto phone = form.value("userName");
    const auto type = form.value("type");
    if (!isPhoneNumber(phone))
        return reply::status(-10);
    if (type != "1" && type != "2" && type != "3")
        return reply::malformed("type must be 1, 2 or 3");
    auto &db = context.db();
    auto &state = context.state();
    const bool exists = userByPhone(db, phone).has_value();
    if (type == "1" && exists)
        return reply::status(-3);
    if (type != "1" && !exists)
        return reply::status(-2);

    // One timestamp serves both limits and all the rows written, so the code, the log and the
    // outbox agree on when it was sent.
    const auto t = now();
    std::string code;
    {
        Database::Transaction transaction(db);
        // The limits count over sliding windows that end now, not over calendar hours or days.
        // With the default of 5, five log rows in the last 3600 seconds make the sixth request
        // answer -23; the daily count is tested after that and answers -21.
        const auto lastHour = db.queryOne("SELECT COUNT(*) AS n FROM sms_log WHERE phone = ? AND created > ?",
                                          {phone, t - 3600});
        const auto lastDay = db.queryOne("SELECT COUNT(*) AS n FROM sms_log WHERE phone = ? AND created > ?",
                                         {phone, t - 86400});
        if (lastHour && lastHour->integer("n") >= state.settingInt("sms.hourlyLimit", 5))
            return reply::status(-23);
        if (lastDay && lastDay->integer("n") >= state.settingInt("sms.dailyLimit", 10))
            return reply::status(-21);
        const auto balance = state.settingInt("sms.balance", 1000);
        if (balance <= 0)
            return reply::status(-22);
        code = state.options().fixedSmsCode.empty() ? crypto::randomDigits(6) : state.options().fixedSmsCode;
        // The new code starts with 0 attempts. checkCode looks a code up by phone alone and reads
        // the type from the row, so what the caller may do next is settled by the type stored
        // here.
        db.run("INSERT OR REPLACE INTO sms_codes(phone, type, code, created, attempts) VALUES(?, ?, ?, ?, 0)",
               {phone, type, code, t});
        db.run("INSERT INTO sms_log(phone, created) VALUES(?, ?)", {phone, t});
        db.run("INSERT INTO sms_outbox(phone, type, code, text, created) VALUES(?, ?, ?, ?, ?)",
               {phone, type, code, "【云苑】您的验证码是" + code + "，10分钟内有效。", t});
        // The outbox keeps its newest 200 messages across all phones.
        db.run("DELETE FROM sms_outbox WHERE id NOT IN (SELECT id FROM sms_outbox ORDER BY id DESC LIMIT 200)");
        // Rows older than a day count in neither window above, so they can go. Deleting sooner
        // would weaken the daily limit.
        db.run("DELETE FROM sms_log WHERE created < ?", {t - 86400});
        // Each code sent costs one unit: with nothing set the balance is taken as 1000, and 999 is
        // stored here.
        state.setSetting("sms.balance", std::to_string(balance - 1));
        transaction.commit();
    }
    // The emulator's stand-in for the SMS gateway: the message goes to stderr.
    std::fprintf(stderr, "orbit-emulator: SMS to %s: check code %s\n", phone.c_str(), code.c_str());
    // The caller may have no session yet, as in registration or recovery. One is opened here so
    // that checkCode can record the verification on it.
    context.ensureSession();
    return reply::ok();
}

// Unknown, expired, used-up and wrong codes all answer -1, so the reply doesn't tell which it was.
// A right code marks the session as verified, and for type 3 also binds the device.
Json::Value checkCode(ActionContext &context)
{
    const auto &form = context.form();
    const auto phone = form.value("userName");
    const auto code = form.value("checkCode");
    if (!isPhoneNumber(phone) || code.empty() || !fitsLength(code, 16))
        return reply::status(-1);
    auto &db = context.db();
    std::string type;
    {
        Database::Transaction transaction(db);
        const auto row = db.queryOne("SELECT type, code, created, attempts FROM sms_codes WHERE phone = ?", {phone});
        if (!row)
            return reply::status(-1);
        // A code is still good at exactly 600 seconds. Five wrong guesses bring attempts to 5, and
        // the sixth call deletes the row even if its code is right. The deletion has to be
        // committed before the early return.
        if (now() - row->integer("created") > kCodeLifetime || row->integer("attempts") >= kCodeAttempts) {
            db.run("DELETE FROM sms_codes WHERE phone = ?", {phone});
            transaction.commit();
            return reply::status(-1);
        }
        // The count must be committed although the request fails; otherwise wrong guesses would
        // leave no trace and the limit would not be reached.
        if (!crypto::sameText(row->text("code"), code)) {
            db.run("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ?", {phone});
            transaction.commit();
            return reply::status(-1);
        }
        // The type is kept before the row goes. Deleting the row makes a right code usable once.
        type = row->text("type");
        db.run("DELETE FROM sms_codes WHERE phone = ?", {phone});
        transaction.commit();
    }
    context.updateSession([&](Session &session) {
        session.verifiedPhone = phone;
        session.verifiedType = type;
        session.verifiedAt = std::chrono::steady_clock::now();
    });
    const auto device = form.value("identifyCode");
    // A missing or overlong identifyCode skips the binding but leaves the reply at ok, because the
    // code itself was right. A device already bound is ignored by the insert.
    if (type == "3" && !device.empty() && fitsLength(device, 128)) {
        if (const auto user = userByPhone(db, phone)) {
            const auto userId = user->integer("id");
            db.run("INSERT OR IGNORE INTO devices(user_id, identify_code) VALUES(?, ?)", {userId, device});
            const auto &session = *context.session();
            // The pending login from this device counts now.
            if (session.pendingUserId == userId && session.device == device) {
                // Moving the account from pendingUserId to userId is what signs the caller in,
                // without a second login. A session with no matching pending login gets the device
                // stored but stays as it was.
                context.updateSession([&](Session &s) {
                    s.userId = userId;
                    s.pendingUserId = 0;
                    s.device = device;
                });
                endSessionsElsewhere(context, userId, device);
            }
        }
    }
    return reply::ok();
}

// Sets a new password without the old one, on the strength of a type 2 code. The phone comes from
// the session and not from the form, so a caller can change the password of the verified number
// and no other.
Json::Value resetPassword(ActionContext &context)
{
    const auto newPassword = context.form().value("newPassword");
    const auto &session = context.session();
    if (!session || !freshlyVerified(context, session->verifiedPhone, "2"))
        return reply::status(-501);
    if (newPassword.empty())
        return reply::status(-6);
    if (!isMd5Hex(newPassword))
        return reply::malformed("newPassword must be an MD5 digest");
    const auto stored = storePassword(newPassword);
    context.db().run("UPDATE users SET pw_salt = ?, pw_hash = ? WHERE phone = ?",
                     {stored.salt, stored.hash, session->verifiedPhone});
    // This must follow the update: session refers to the context's own session, and verifiedPhone
    // is the key of that update.
    forgetVerification(context);
    return reply::ok();
}

// Needs a signed-in session and the old password. The new password is checked for form first, so a
// malformed one is refused before the old one is tested.
Json::Value changePassword(ActionContext &context)
{
    const auto oldPassword = context.form().value("password");
    const auto newPassword = context.form().value("newPassword");
    if (newPassword.empty())
        return reply::status(-6);
    if (!isMd5Hex(newPassword))
        return reply::malformed("newPassword must be an MD5 digest");
    auto &db = context.db();
    const auto user = userById(db, context.userId());
    if (!user)
        return reply::status(-2);
    if (const auto check = checkAccountPassword(context.state(), *user, oldPassword); check != PasswordCheck::Right) {
        return passwordRefusal(check, -5);
    }
    const auto stored = storePassword(newPassword);
    db.run("UPDATE users SET pw_salt = ?, pw_hash = ? WHERE id = ?", {stored.salt, stored.hash, context.userId()});
    return reply::ok();
}

// Creates a director (roleType 3) or a teacher (4) for a phone verified with a type 1 code.
// Parents can't register here: other role types get -9. Form checks come first, then the checks
// against the database, then the inserts.
Json::Value registerUser(ActionContext &context)
{
    const auto &form = context.form();
    const auto phone = form.value("userName");
    const auto roleType = form.value("roleType");
    const auto password = form.value("password");
    const auto nick = form.value("nick");
    const auto schoolName = form.value("schoolName");
    const auto addressName = form.get("addressName");
    if (!isPhoneNumber(phone))
        return reply::status(-10);
    if (!freshlyVerified(context, phone, "1"))
        return reply::status(-501);
    if (roleType != "3" && roleType != "4")
        return reply::status(-9);
    if (!isMd5Hex(password) || nick.empty() || !fitsLength(nick, 64) || schoolName.empty()
        || !fitsLength(schoolName, 128) || (addressName && !fitsLength(*addressName, 256)))
        return reply::malformed("password, nick and schoolName are required");
    const bool director = roleType == "3";
    const auto cameraAccount = form.value("cameraAccount");
    const auto cameraPassword = form.value("cameraLoginPassword");
    if (director && (cameraAccount.empty() || !fitsLength(cameraAccount, 64) || !isMd5Hex(cameraPassword)))
        return reply::malformed("cameraAccount and cameraLoginPassword are required");

    auto &db = context.db();
    Database::Transaction transaction(db);
    // sendCheckCode already refused phones that have an account, but one may have been created
    // since, so it is checked again beside the insert.
    if (userByPhone(db, phone))
        return reply::status(-3);
    if (director && db.queryOne("SELECT id FROM users WHERE camera_account = ?", {cameraAccount}))
        return reply::status(-36);
    DbValue addressId = nullptr;
    if (addressName && !addressName->empty())
        addressId = db.insert("INSERT INTO addresses(addressName) VALUES(?)", {*addressName});
    // A teacher naming an existing school asks to join it: the account
    // belongs to no school until that school's director agrees.
    std::int64_t joinSchool = 0;
    // A director skips this lookup, so joinSchool stays 0 and a school is inserted. A teacher
    // naming a school with id 7 gets joinSchool 7, a null school_id and a join request; a teacher
    // naming an unknown school has it created and belongs to it at once.
    if (!director) {
        if (const auto school = db.queryOne("SELECT id FROM schools WHERE name = ?", {schoolName}))
            joinSchool = school->integer("id");
    }
    DbValue schoolId = nullptr;
    if (joinSchool == 0)
        schoolId = db.insert("INSERT INTO schools(name, address_id) VALUES(?, ?)", {schoolName, addressId});
    const auto stored = storePassword(password);
    // These three stay null for teachers, who have no camera account.
    DbValue cameraAccountValue = nullptr;
    DbValue cameraSalt = nullptr;
    DbValue cameraHash = nullptr;
    if (director) {
        const auto camera = storePassword(cameraPassword);
        cameraAccountValue = cameraAccount;
        cameraSalt = camera.salt;
        cameraHash = camera.hash;
    }
    const auto id = db.insert("INSERT INTO users(phone, pw_salt, pw_hash, role, nick, address_id, school_id, "
                              "camera_account, camera_pw_salt, camera_pw_hash, created) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {phone, stored.salt, stored.hash, std::int64_t(director ? Director : Teacher), nick,
                               addressId, schoolId, cameraAccountValue, cameraSalt, cameraHash, now()});
    // The address, school, user and join request share one transaction, and the commit comes after
    // the request went through, so a failed request doesn't end in a committed account without
    // one.
    if (id < 0 || (joinSchool != 0 && requestToJoin(db, id, joinSchool, 0) == JoinRequest::Failed))
        return reply::status(-1);
    transaction.commit();
    forgetVerification(context);
    return reply::ok();
}

} // namespace

// Most of these are public because their callers can't be signed in yet; resetPassword and
// registerUser rely on the verified session instead. changePassword acts on the session's own
// account and so asks for a sign-in.
void registerUserAccountActions(ActionRegistry &registry)
{
    registry.add("user_login.action", Access::Public, login);
    registry.add("user_logout.action", Access::Public, logout);
    registry.add("user_getUserCheckCode.action", Access::Public, sendCheckCode);
    registry.add("user_isUserCheckCodeCorrect.action", Access::Public, checkCode);
    registry.add("user_resetPassword.action", Access::Public, resetPassword);
    registry.add("user_changePassword.action", Access::SignedIn, changePassword);
    registry.add("user_register.action", Access::Public, registerUser);
}

// The live base reuses the same login and logout; login tells the bases apart through
// context.base(). Codes, recovery and registration are not offered here.
void registerLiveUserActions(ActionRegistry &registry)
{
    registry.add("user_login.action", Access::Public, login);
    registry.add("user_logout.action", Access::Public, logout);
    registry.add("user_getInfo.action", Access::SignedIn, getInfo);
}
