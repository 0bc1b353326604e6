#pragma once

#include "EmulatorState.h"

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ActionContext;
class ActionRegistry;
class Database;
class DbRow;
class ImageStore;
class SchoolServer;

// Every action and page of one base. A new family adds its register function
// below and one line in registerMainActions (or registerLiveActions).
void registerMainActions(SchoolServer &server);
void registerLiveActions(SchoolServer &server);

void registerUserActions(ActionRegistry &registry);        // "user_" profile and start page
void registerUserAccountActions(ActionRegistry &registry); // "user_" login, SMS codes, passwords, registration
void registerLiveUserActions(ActionRegistry &registry);    // "user_" on the live base
void registerTeacherActions(ActionRegistry &registry);     // "teacher_"
void registerUserStudentActions(ActionRegistry &registry); // "userStudent_"
void registerAddressActions(ActionRegistry &registry);     // "address_"
void registerCardActions(ActionRegistry &registry);        // "card_"
void registerFeedBackActions(ActionRegistry &registry);    // "feedBack_"
void registerAppUpgradeActions(ActionRegistry &registry);  // "appUpgrade_"
void registerAuthorityActions(ActionRegistry &registry);   // "authority_"
void registerCycleRecipesRelActions(ActionRegistry &registry); // "cycleRecipesRel_" (the school's menu type)
void registerFileActions(ActionRegistry &registry);        // "file_"
void registerJoinClassPage(SchoolServer &server);          // "pages/joinclass.jsp"
void registerEmchatUserActions(ActionRegistry &registry);  // "emchatUser_" messaging accounts and blocked groups
void registerChatContactActions(ActionRegistry &registry); // chat contacts: pupils of a class, users by messaging name,
                                                           // the pupil behind a family group
void registerTalkRecordActions(ActionRegistry &registry);  // "talkRecord_" class-circle posts, likes, reminders
void registerTalkRecordPage(SchoolServer &server);         // the share page of a post
void registerDiscussActions(ActionRegistry &registry);     // "discuss_" comments and replies

// Demo class-circle posts with their pictures (a seed step), and the newest
// bodies of one person's posts (JSON texts) for person cards.
void seedTalkRecords(Database &db, ImageStore &images);
// Classes, visibility, freezing, likes, comments and reminders over the posts that stand, and more demo posts.
void seedFeed(Database &db, ImageStore &images);
// A share token for every post that stands.
void seedTalkShareTokens(Database &db);
[[nodiscard]] std::vector<std::string> classCircleBodies(Database &db, std::int64_t userId, int limit);
void registerCameraActions(ActionRegistry &registry);      // "camera_"
void registerCameraContactActions(ActionRegistry &registry); // "cameraContact_" and the school's teacher list
void seedCamera(Database &db);                             // the demo school's cameras and video contact
void registerNoticeActions(SchoolServer &server);          // "notice_" and the school news pages
void registerSchoolAffairActions(ActionRegistry &registry); // "schoolAffair_"
void registerAttendanceActions(ActionRegistry &registry);  // "schoolRecord_", "kgLeader_", "askForLeave_"
void registerMapActions(ActionRegistry &registry);         // "map_" nearby search and geocoding
void registerPhotoAlbumActions(ActionRegistry &registry);  // "photoAlbum_" class albums and likes
void registerJoinRequestActions(ActionRegistry &registry); // "joinRequest_" the director's decisions on joining
void seedJoinRequests(Database &db);
void seedMapPlaces(Database &db);
void seedPhotoAlbums(Database &db);
void seedPhotoAlbumDays(Database &db, ImageStore &images); // album photos spread over the last days
void registerMenuActions(SchoolServer &server);         // menus, dish catalogue, course plans, the school site
void seedMenus(Database &db, ImageStore &images);         // meal kinds, dishes with photos, demo weeks, course plans
void registerLiveRoomActions(SchoolServer &server);     // the broadcast kit's live rooms
void registerLessonActions(SchoolServer &server);       // recorded lessons, replays, their share pages, on-demand items
void seedLessons(Database &db, ImageStore &images);       // demo lessons with covers, replays with course pages
void registerHomeworkActions(ActionRegistry &registry);    // "assignmentsClass_", "assignmentsCompleta_", "assignmentsDisscuss_"
void seedHomework(Database &db, ImageStore &images);      // homework of every class, submissions, hearts and comments

// Shared by the handlers.
namespace actionsupport {

enum Role : std::int64_t { Parent = 1, Teacher = 2, Director = 3 };

[[nodiscard]] std::optional<DbRow> userById(Database &db, std::int64_t id);
[[nodiscard]] std::optional<DbRow> userByPhone(Database &db, const std::string &phone);
[[nodiscard]] std::int64_t schoolOf(Database &db, std::int64_t userId);
// The profile as "user_getInfo.action" gives it (without "status").
[[nodiscard]] Json::Value profile(Database &db, const DbRow &user);
// "user_getInfo.action" itself, served on both bases.
[[nodiscard]] Json::Value getInfo(ActionContext &context);
[[nodiscard]] std::string htmlEscape(const std::string &text);
// A text field no longer than maxBytes; nullopt when absent or too long.
[[nodiscard]] bool fitsLength(const std::string &text, size_t maxBytes);
[[nodiscard]] bool isMd5Hex(const std::string &text);
[[nodiscard]] std::int64_t now();

// A teacher's request to join a school (classId 0) or one of its classes,
// which waits for the school's director. Runs inside the caller's transaction.
enum class JoinRequest { Asked, AlreadyAsked, AlreadyMember, Failed };
[[nodiscard]] JoinRequest requestToJoin(Database &db, std::int64_t userId, std::int64_t schoolId,
                                        std::int64_t classId);

// A password digest against the account's, through the state's guard: a
// locked account answers Locked whatever the password.
enum class PasswordCheck { Right, Wrong, Locked };
[[nodiscard]] PasswordCheck checkAccountPassword(EmulatorState &state, const DbRow &user, const std::string &md5);
// The refusal with the given status; a locked account's says why.
[[nodiscard]] Json::Value passwordRefusal(PasswordCheck check, int status);

} // namespace actionsupport
