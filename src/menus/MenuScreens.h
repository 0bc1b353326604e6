#pragma once

// The day menu, the weekly course plan and the school site, for the home grid.
void registerMenuScreens();
