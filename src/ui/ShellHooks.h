#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <functional>

namespace platform {
class PhoneWindow;
} // namespace platform

// What the shell and the features lend each other, so that neither links the
// other: the application delegate installs what the features ask of it when it
// is made, and each feature installs what the shell calls of it from its
// install function, which main.cpp calls at start-up. A hook not installed
// does nothing (and answers null or zero). Main thread only.
namespace ShellHooks {

// ---- lent by the application delegate ----
struct Delegate
{
    std::function<platform::PhoneWindow *()> window; // the delegate's window, null without one
    std::function<void()> showMainTabBar;            // a new tab bar becomes the window's root
    std::function<void(bool)> setIsLogout;
    std::function<void()> logoutService;             // the sign-out with the school server
    std::function<void()> fetchLaunchAdvert;
    std::function<void()> checkVersion;
    // The messaging connection as the delegate tracks it, for the chat screens.
    std::function<int()> chatwellConnectionState; // 0 connected, 1 disconnected
    std::function<bool()> isLoginFromOtherDevice;
    std::function<void(bool)> setIsLoginFromOtherDevice;
    std::function<void()> reloginChatwelliServer; // with its HUD
    std::function<void(const QString &username, const QString &password)> loginChatwell;
};
void installDelegate(Delegate hooks);

// The delegate's window, else the key window.
[[nodiscard]] platform::PhoneWindow *window();
void showMainTabBar();
void setIsLogout(bool value);
void logoutService();
void fetchLaunchAdvert();
void checkVersion();
[[nodiscard]] int chatwellConnectionState(); // 0 without a delegate
[[nodiscard]] bool isLoginFromOtherDevice();
void setIsLoginFromOtherDevice(bool value);
void reloginChatwelliServer();
void loginChatwell(const QString &username, const QString &password);

// ---- lent by the notices: the unread counters per push type ----
struct InformCounters
{
    std::function<void(const QString &type)> add;
    std::function<qint64(const QString &type)> count;
    std::function<void(const QString &type)> reset;
    std::function<qint64()> total;
};
void installInformCounters(InformCounters hooks);

void setInformNumWith(const QString &type);
[[nodiscard]] qint64 getInformNumWith(const QString &type);
void resetInformNumWith(const QString &type);
[[nodiscard]] qint64 getAllInformNum();

// ---- lent by the cameras: the camera cloud's sign-in and sign-out ----
struct CameraCloud
{
    std::function<void(const QString &account, const QString &password, std::function<void()> success,
                       std::function<void(const platform::Error &)> failure)>
        login;
    std::function<void()> logout; // lets go of the device tree first
};
void installCameraCloud(CameraCloud hooks);

// Without cameras there is nothing to sign in to: `success` runs at once.
void loginCameraCloud(const QString &account, const QString &password, std::function<void()> success,
                      std::function<void(const platform::Error &)> failure);
void logoutCameraCloud();

// ---- lent by the chat: its account service and contact cache ----
// Until it is installed, the messaging account comes straight from the school
// server and the contact steps do nothing. `requestCredentials` calls its
// argument on success only.
struct ChatwellServices
{
    std::function<void(std::function<void(const QString &username, const QString &password)>)> requestCredentials;
    std::function<void()> getBlockGroup;  // loads the blocked family groups; nothing waits for it
    std::function<void()> fetchClassList; // the contact cache's classes, then
    std::function<void()> fetchBuddyList; // its buddies
    std::function<void()> resetCache;     // the contact cache emptied before a new sign-in
    std::function<void()> clearUserInfo;  // other users' school information leaves memory at sign-out
};
void installChatwellServices(ChatwellServices hooks);
[[nodiscard]] const ChatwellServices &chatwellServices();
// Empties the contact cache at every change of user. Its hook missing is a
// build that would carry one user's contacts into the next sign-in: said out
// loud (a critical message) rather than passed over.
void resetChatCache();

// ---- lent by the short videos: their download cache owns its folder ----
// Counting and clearing go through it, so its record archive and running
// downloads stay consistent with the files.
struct VideoCache
{
    std::function<int()> getNumOfFileInCachePath; // entries below the cache folder
    std::function<void()> deleteVideoCache;       // cancels downloads, removes folder and archive
};
void installVideoCache(VideoCache hooks);
[[nodiscard]] int getNumOfFileInVideoCache();
void deleteVideoCache();

} // namespace ShellHooks
