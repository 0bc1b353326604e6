#pragma once

// Registers the platform's demo screens with the screen tour.
void registerDemoScreens();
