#pragma once

// Registers the account screens with the screen registry: the sign-in
// screen (the root whenever nobody is signed in), password change and
// recovery, feedback and registration. Installs the sign-in's follow-ups
// for the shell's sign-in too.
void registerAccountScreens();

// Only the follow-ups: the shell's sign-in then runs the sign-in screen's
// steps after a successful login.
void installAccountSignIn();
