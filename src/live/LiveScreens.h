#pragma once

// The lecture tab's screens in the screen registry: the tab home (made by
// the tab bar) and a live lesson's summary page.
void registerLiveScreens();
