#pragma once

// Registers the notice screens (class notices, school affairs, system
// notices, school news) with the screen registry by class name.
void registerNoticeScreens();
