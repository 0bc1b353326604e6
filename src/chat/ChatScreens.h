#pragma once

// The chat's screens in the screen registry, and what the chat lends the shell.
void registerChatScreens();
// The chat's pictures and sounds (registerChatScreens loads them too).
void initChatResources();
