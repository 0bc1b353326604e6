#pragma once

// Puts the classroom camera screens into the screen registry.
void registerCameraScreens();

// Lends the shell the camera cloud's sign-in and sign-out.
void installCameraCloud();
