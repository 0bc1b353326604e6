#include "VyrSDK/VyrService/Internal/VyrFFmpeg.h"

#include "VyrSDK/VyrService/Internal/VyrRuntime.h"

#include <dlfcn.h>

#include <iterator>

namespace {

#define VYR_STRINGIFY_INNER(x) #x
#define VYR_STRINGIFY(x) VYR_STRINGIFY_INNER(x)

// Dependencies first, so each library finds the ones it needs already in.
const char *const kLibraries[] = {
    "libavutil.so." VYR_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." VYR_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." VYR_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
};

const VyrFFmpeg *Load()
{
    void *handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char *error = dlerror();
            VyrLog("FFmpeg unavailable: %s", error ? error : kLibraries[i]);
            return nullptr;
        }
    }
    static VyrFFmpeg api;
    bool complete = true;
    // Each function from the library that defines it; the libraries stay open
    // for the life of the process.
    const auto find = [&](const char *name) -> void * {
        for (void *handle : handles) {
            if (void *symbol = dlsym(handle, name))
                return symbol;
        }
        VyrLog("FFmpeg function missing: %s", name);
        complete = false;
        return nullptr;
    };
#define VYR_FFMPEG_RESOLVE(name) api.name = reinterpret_cast<decltype(&::name)>(find(#name));
    VYR_FFMPEG_FUNCTIONS(VYR_FFMPEG_RESOLVE)
#undef VYR_FFMPEG_RESOLVE
    return complete ? &api : nullptr;
}

} // namespace

const VyrFFmpeg *VyrFFmpegLoad()
{
    static const VyrFFmpeg *const api = Load();
    return api;
}
