#pragma once

#include <QString>

namespace platform {
class PhoneWindow;
} // namespace platform

// What the account screens ask of the shell and of the features around the
// sign-in. Main thread only.
namespace LoginShell {

// The application delegate's window, else the key window.
[[nodiscard]] platform::PhoneWindow *window();

// A new sign-in screen becomes the window's root (the screens before it go).
void makeLoginScreenRoot();
// A new tab bar becomes the window's root.
void showMainTabBar();
void setIsLogout(bool value);

void resetChatCache();
void resetAllInformNum();
void fetchLaunchAdvert();
void checkVersion();

} // namespace LoginShell
