#pragma once

#include <cstdint>
#include <string>

class Database;
class EmulatorState;

// Messaging accounts of the school's users, one family group per pupil, and
// each user's blocked family groups.
namespace chataccounts {

// The online expert's account ("35855572"), which belongs to no school user.
inline constexpr const char *kExpertAccount = "35855572";

// Creates the tables and gives every user an account and every pupil a family
// group, where missing. Safe to run on every start.
void ensure(Database &db);

// Hands accounts, family groups and buddy lists to the XMPP server whose
// folder is `xmppDir` (its provisioning file) and waits until it has applied them.
[[nodiscard]] bool provision(Database &db, const std::string &xmppDir, std::string *error);

[[nodiscard]] std::string groupIdOfStudent(std::int64_t studentId);

// Sends `text` as the messaging account of the user with phone `fromPhone`:
// to the account of the user with phone `to`, or into the family group `to`
// when `to` is a group id. Hands it to the XMPP server through its folder.
// False with a reason when a side is unknown or the server has no folder.
[[nodiscard]] bool sendAs(Database &db, const std::string &xmppDir, const std::string &fromPhone,
                          const std::string &to, const std::string &text, std::string *error);

} // namespace chataccounts
