// A voice message as a peer sends it: any bytes, decoded from AMR to WAV.
// The decoder must never read past a frame or past the end of the file.
#include "chat/AmrFileCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/amr-fuzz-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string amr = folder + "/in.amr";
    const std::string wav = folder + "/out.wav";
    if (std::FILE *file = std::fopen(amr.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const int frames = amrcodec::decodeAmrToWav(amr.c_str(), wav.c_str());
    if (frames < 0)
        __builtin_trap();
    return 0;
}
