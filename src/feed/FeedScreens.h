#pragma once

// Registers the class circle's screens with the screen registry.
void registerFeedScreens();
