#pragma once

// Registers the shared screens (web page, class pickers, nearby map and the
// spare nearby and mall pages) with the screen registry by class name.
void registerWidgetScreens();
