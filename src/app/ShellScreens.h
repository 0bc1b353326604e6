#pragma once

// Registers the shell's screens with the screen registry: the home and
// discover tabs by class name, the guide, and (only where no feature has
// registered one) a web page screen.
// Call after every feature's register...Screens().
void registerShellScreens();

// The shell's images and sounds, compiled into the shell library.
void initShellResources();
