#include "chat/AmrFileCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <climits>
#include <cstring>
#include <memory>

namespace amrcodec {

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const char *path, const char *mode)
{
    return File(path ? std::fopen(path, mode) : nullptr);
}

void put16(unsigned char *at, uint16_t value)
{
    at[0] = value & 0xff;
    at[1] = value >> 8;
}

void put32(unsigned char *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (8 * i)) & 0xff;
}

uint32_t get32(const unsigned char *at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool readExactly(std::FILE *file, void *into, size_t bytes)
{
    return std::fread(into, 1, bytes, file) == bytes;
}

// Moves `file` to the first sample of the WAV "data" chunk: the RIFF header,
// the format chunk (its body taken as 16 bytes when it says at most 16, else
// 20), then chunks skipped by their size up to "data". False when the file
// ends first.
bool skipWavHeader(std::FILE *file)
{
    unsigned char riff[12];
    unsigned char chunk[8];
    unsigned char format[20];
    if (!readExactly(file, riff, sizeof riff) || !readExactly(file, chunk, sizeof chunk))
        return false;
    if (!readExactly(file, format, get32(chunk + 4) <= 16 ? 16 : 20))
        return false;
    for (;;) {
        if (!readExactly(file, chunk, sizeof chunk))
            return false;
        if (std::memcmp(chunk, "data", 4) == 0)
            return true;
        const uint32_t size = get32(chunk + 4);
        // Seeking past the end succeeds; the next header read then fails.
        if (std::fseek(file, long(size), SEEK_CUR) != 0)
            return false;
    }
}

// One frame of 16-bit mono samples from `channels` interleaved channels of
// `bitsPerSample` bits; false when fewer than a whole frame are left.
bool readFrame(std::FILE *file, int channels, int bitsPerSample, short *samples)
{
    if (channels == 1 && bitsPerSample == 16) {
        unsigned char bytes[kWavFrameBytes];
        if (!readExactly(file, bytes, sizeof bytes))
            return false;
        for (int i = 0; i < kSamplesPerFrame; ++i)
            samples[i] = short(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
        return true;
    }
    const int bytesPerSample = bitsPerSample / 8;
    const int stride = bytesPerSample * channels;
    unsigned char bytes[kSamplesPerFrame * 4 * 8]; // up to 32 bits in 8 channels
    if (!readExactly(file, bytes, size_t(kSamplesPerFrame * stride)))
        return false;
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        const unsigned char *sample = bytes + i * stride;
        if (bytesPerSample == 1) // 8-bit WAV samples are unsigned
            samples[i] = short((int(sample[0]) - 128) * 256);
        else // the two most significant bytes of a little-endian sample
            samples[i] = short(uint16_t(sample[bytesPerSample - 2] | sample[bytesPerSample - 1] << 8));
    }
    return true;
}

} // namespace

int frameSize(unsigned char headerByte)
{
    static constexpr int sizes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
    const int type = (headerByte >> 3) & 0x0f;
    return type < 8 ? sizes[type] : 0;
}

bool writeWavHeader(std::FILE *file, int frames)
{
    const uint32_t dataBytes = uint32_t(frames) * kWavFrameBytes;
    unsigned char header[kWavHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 40 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 20);
    put16(header + 20, 1);     // PCM
    put16(header + 22, 1);     // mono
    put32(header + 24, 8000);  // samples per second
    put32(header + 28, 16000); // bytes per second
    put16(header + 32, 2);     // bytes per sample frame
    put16(header + 34, 16);    // bits per sample
    // 36..39: a zero extra-size field and two zero bytes
    std::memcpy(header + 40, "data", 4);
    put32(header + 44, dataBytes);
    return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

int encodeWavToAmr(const char *wavPath, const char *amrPath, int channels, int bitsPerSample)
{
    const bool layoutKnown = channels >= 1 && channels <= 8
                             && (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
    if (!layoutKnown)
        return 0;
    File wav = open(wavPath, "rb");
    if (!wav)
        return 0;
    File amr = open(amrPath, "wb");
    if (!amr)
        return 0;
    if (std::fwrite(kMagic, 1, sizeof kMagic, amr.get()) != sizeof kMagic || !skipWavHeader(wav.get()))
        return 0;

    void *encoder = Encoder_Interface_init(0); // no discontinuous transmission
    if (!encoder)
        return 0;
    int frames = 0;
    short samples[kSamplesPerFrame];
    // The library writes at most one 12.2 kbit/s frame; a roomier buffer
    // costs nothing should another mode ever be asked of it.
    unsigned char frame[64];
    while (readFrame(wav.get(), channels, bitsPerSample, samples)) {
        const int bytes = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
        if (bytes <= 0 || std::fwrite(frame, 1, size_t(bytes), amr.get()) != size_t(bytes))
            break;
        ++frames;
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

int decodeAmrToWav(const char *amrPath, const char *wavPath)
{
    File amr = open(amrPath, "rb");
    if (!amr)
        return 0;
    unsigned char magic[sizeof kMagic];
    if (!readExactly(amr.get(), magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return 0;

    // The first frame sets the type every later frame must have. A file that
    // ends right after the magic decodes one all-zero frame; a first frame
    // without a speech size, or cut short, is refused.
    unsigned char frame[kMaxAmrFrameBytes] = {};
    const int first = std::fgetc(amr.get());
    int size = frameSize(0);
    if (first != EOF) {
        frame[0] = static_cast<unsigned char>(first);
        size = frameSize(frame[0]);
        if (size == 0 || !readExactly(amr.get(), frame + 1, size_t(size - 1)))
            return 0;
    }
    const unsigned char reference = frame[0];

    File wav = open(wavPath, "wb");
    if (!wav || !writeWavHeader(wav.get(), 0))
        return 0;
    void *decoder = Decoder_Interface_init();
    if (!decoder)
        return 0;
    int frames = 0;
    short samples[kSamplesPerFrame];
    unsigned char bytes[kWavFrameBytes];
    for (;;) {
        Decoder_Interface_Decode(decoder, frame, samples, 0);
        for (int i = 0; i < kSamplesPerFrame; ++i)
            put16(bytes + 2 * i, uint16_t(samples[i]));
        if (std::fwrite(bytes, 1, sizeof bytes, wav.get()) != sizeof bytes)
            break;
        if (++frames == INT_MAX / kWavFrameBytes) // the header's sizes are 32-bit
            break;
        // Skip damaged bytes up to the next header equal to the first.
        int next;
        while ((next = std::fgetc(amr.get())) != EOF && next != reference) {
        }
        if (next == EOF || !readExactly(amr.get(), frame + 1, size_t(size - 1)))
            break;
    }
    Decoder_Interface_exit(decoder);
    wav.reset();

    File update = open(wavPath, "r+b");
    if (!update || !writeWavHeader(update.get(), frames))
        return 0;
    return frames;
}

} // namespace amrcodec
