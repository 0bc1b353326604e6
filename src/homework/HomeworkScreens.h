#pragma once

// The class homework list, publishing, the submissions and their detail.
void registerHomeworkScreens();
