#pragma once

// Registers the attendance and leave screens with the screen registry by
// their class names.
void registerAttendanceScreens();
