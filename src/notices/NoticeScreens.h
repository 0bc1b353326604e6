#pragma once

// Registers the notice screens (class notices, school affairs, system
// notices, school news) with the screen registry by class name.
void registerNoticeScreens();

// Lends the shell the unread counters (its badges, pushes and start-up).
void installNoticeCounters();
