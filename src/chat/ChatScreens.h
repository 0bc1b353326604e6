#pragma once

// The chat's screens in the screen registry, and what the chat lends the shell.
void registerChatScreens();
