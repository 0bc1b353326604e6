/*
 * Opens the library once, whichever thread asks first, then looks up each requested symbol in the
 * shared handle.
 */
#include "platform/foundation/DeferredLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace platform {

void *DeferredLibrary::function(const char *name)
{
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            // dlerror() may return null, which must not reach the %s below.
            const char *error = dlerror();
            qFatal("%s cannot be opened: %s", m_soname, error ? error : "unknown error");
        }
    });
    void *address = dlsym(m_handle, name);
    if (!address)
        qFatal("%s has no function %s", m_soname, name);
    return address;
}

} // namespace platform
