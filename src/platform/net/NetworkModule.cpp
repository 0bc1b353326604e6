/*
 * Looks up the network module's entry function by name and keeps the interface it returns.
 */
#include "platform/net/NetworkModule.h"

#include "platform/foundation/AppModule.h"

namespace platform {

NetworkModule *networkModule()
{
    // Null is kept too, so a failed open is not retried.
    static NetworkModule *const network = [] {
        auto *entry = reinterpret_cast<OrbitNetworkEntry *>(
            appModuleEntry(ORBIT_NETWORK_MODULE_FILE, ORBIT_NETWORK_MODULE_PATH, "orbitNetwork", "The network"));
        return entry ? entry() : nullptr;
    }();
    return network;
}

} // namespace platform
