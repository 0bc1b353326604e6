#pragma once

#include <mutex>

namespace platform {

// A system library opened the first time the app calls into it instead of
// when the process starts. Every linked library costs each start (mapping,
// relocation, its own initialisers) whether the session uses it or not; the
// chat, barcode and voice libraries wait for the screens that need them.
//
// The functions the app calls keep their names: a forwarding file defines
// each one with the library's own declaration (so the header checks every
// signature) and passes the call on through PLATFORM_DEFERRED_CALL. The
// library itself is not linked.
class DeferredLibrary
{
public:
    explicit DeferredLibrary(const char *soname)
        : m_soname(soname)
    {
    }
    DeferredLibrary(const DeferredLibrary &) = delete;
    DeferredLibrary &operator=(const DeferredLibrary &) = delete;

    // The address of the function `name`, opening the library on the first
    // call from any thread. A library or function the installation lacks
    // ends the process with a message naming it, as a missing linked library
    // did before the first screen.
    [[nodiscard]] void *function(const char *name);

private:
    const char *const m_soname;
    std::once_flag m_opened;
    void *m_handle = nullptr;
};

} // namespace platform

// In the forwarding definition of `name`: the library's own function, looked
// up once.
#define PLATFORM_DEFERRED_CALL(library, name)                                                                          \
    ([]() {                                                                                                            \
        static const auto function = reinterpret_cast<decltype(&name)>((library).function(#name));                 \
        return function;                                                                                               \
    }())
