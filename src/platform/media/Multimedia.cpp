/*
 * Opens the multimedia module through its entry point on the first call and gives later calls that
 * same result, a null one included.
 */
#include "platform/media/Multimedia.h"

#include "platform/foundation/AppModule.h"

namespace platform {

namespace {

Multimedia *open()
{
    auto *entry = reinterpret_cast<OrbitMultimediaEntry *>(appModuleEntry(
        ORBIT_MULTIMEDIA_MODULE_FILE, ORBIT_MULTIMEDIA_MODULE_PATH, "orbitMultimedia", "Sound and camera devices"));
    return entry ? entry() : nullptr;
}

} // namespace

Multimedia *multimedia()
{
    static Multimedia *const devices = open();
    return devices;
}

} // namespace platform
