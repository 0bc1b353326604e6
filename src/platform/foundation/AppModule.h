#pragma once

namespace platform {

// The function `entry` of the app's own module `fileName` (a library the app
// opens on first use rather than at start), looked for beside the program
// first, else at `builtPath`, where this build put it (tests and tools run
// from folders of their own). Null, with one warning saying that `what` is
// unavailable and why, when no candidate opens or has the entry.
[[nodiscard]] void *appModuleEntry(const char *fileName, const char *builtPath, const char *entry, const char *what);

} // namespace platform
