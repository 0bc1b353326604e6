#pragma once

// Registers the account screens with the screen registry: the sign-in
// screen (the root whenever nobody is signed in), password change and
// recovery, feedback and registration.
void registerAccountScreens();
