#pragma once

// Puts the classroom camera screens into the screen registry.
void registerCameraScreens();
