#pragma once

#include <functional>

namespace platform {

// How the app keeps its resident memory near what it really uses.
//
// glibc's allocator gives each thread that allocates while another holds the
// lock an arena of its own (up to eight per core) and keeps what is freed in
// them for later. With the decoders, the image loads and Qt's pools on many
// threads, those arenas held more than the live heap after a few screens.
namespace MemoryUse {

// Two arenas for the whole process, and large blocks on pages of their own;
// called once, first thing at start-up.
void tuneAllocator();

// Hands memory freed inside the allocator back to the system, once, soon
// after the event that freed it (a closed screen); calls in one burst share
// that one release. Main thread.
void releaseFreedSoon();

// Adds `step` to what each release runs first, on the main thread: memory a
// part keeps for reuse (idle picture memory, say) is let go when a screen
// closes, not kept for a screen that may never come.
void addReleaseStep(std::function<void()> step);

// How many releases have run (for tests).
[[nodiscard]] int releases();

} // namespace MemoryUse

} // namespace platform
