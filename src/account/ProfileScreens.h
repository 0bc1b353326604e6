#pragma once

// Registers the me tab and the screens reached from it (settings, person
// card, card binding, profile editor, class-join scanner).
void registerProfileScreens();
