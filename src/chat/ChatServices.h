#pragma once

// Lends the contact cache to the shell (its sign-in steps and the reset at
// every change of user) and to the chat screens (names, photos and pupils
// behind messaging names and family groups). main.cpp calls it at start-up.
void installChatServices();
