// One minute of speech through the voice file codec (WAV file to AMR file and
// back, as a recorded and a received voice message go) against opencore-amr's
// raw calls on the same samples held in memory. Rounds of both sides are
// interleaved, and which side goes first alternates too, all on one CPU so
// that both sides meet the same core; the medians and their ratio (the one
// rule of the pass and of the BENCH line) are printed.
// Exits 1 when the codec is more than 1.1 times slower.
#include "BenchFigures.h"

#include "chat/AmrFileCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr double kLimit = 1.1;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<short> readSamples(const char *path)
{
    std::vector<short> samples;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return samples;
    std::fseek(file, 44, SEEK_SET); // sox writes the plain 44-byte header
    short buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, sizeof(short), 4096, file)) > 0)
        samples.insert(samples.end(), buffer, buffer + got);
    std::fclose(file);
    return samples;
}

// The library alone: every frame encoded into memory, then every frame decoded.
int rawRound(const std::vector<short> &samples, std::vector<unsigned char> &amr, std::vector<short> &pcm)
{
    amr.clear();
    pcm.clear();
    void *encoder = Encoder_Interface_init(0);
    unsigned char frame[64];
    int frames = 0;
    for (size_t at = 0; at + 160 <= samples.size(); at += 160, ++frames) {
        const int bytes = Encoder_Interface_Encode(encoder, MR122, samples.data() + at, frame, 0);
        amr.insert(amr.end(), frame, frame + bytes);
    }
    Encoder_Interface_exit(encoder);
    void *decoder = Decoder_Interface_init();
    short out[160];
    for (size_t at = 0; at + 32 <= amr.size(); at += 32) {
        Decoder_Interface_Decode(decoder, amr.data() + at, out, 0);
        pcm.insert(pcm.end(), out, out + 160);
    }
    Decoder_Interface_exit(decoder);
    return frames;
}

} // namespace

int main()
{
    bench::keepOnOneCpu();
    const std::vector<short> samples = readSamples(ORBIT_BENCH_SPEECH);
    if (samples.size() < 8000 * 59) {
        std::fprintf(stderr, "bench_chat_amr: %s holds no minute of speech\n", ORBIT_BENCH_SPEECH);
        return 1;
    }
    char pattern[] = "/tmp/amr-bench-XXXXXX";
    const char *folder = mkdtemp(pattern);
    if (!folder)
        return 1;
    const std::string amrPath = std::string(folder) + "/speech.amr";
    const std::string wavPath = std::string(folder) + "/speech.wav";

    std::vector<double> ours, raw;
    std::vector<unsigned char> amr;
    std::vector<short> pcm;
    int ourFrames = 0, rawFrames = 0;
    const auto rawSide = [&] {
        const auto start = std::chrono::steady_clock::now();
        rawFrames = rawRound(samples, amr, pcm);
        raw.push_back(seconds(start));
    };
    const auto ourSide = [&] {
        const auto start = std::chrono::steady_clock::now();
        const int encoded = amrcodec::encodeWavToAmr(ORBIT_BENCH_SPEECH, amrPath.c_str(), 1, 16);
        ourFrames = amrcodec::decodeAmrToWav(amrPath.c_str(), wavPath.c_str());
        ours.push_back(seconds(start));
        if (encoded != ourFrames)
            ourFrames = -1;
    };
    for (int round = 0; round < kRounds && ourFrames == rawFrames; ++round)
        bench::alternate(round, rawSide, ourSide);
    std::remove(amrPath.c_str());
    std::remove(wavPath.c_str());
    std::remove(folder);
    if (ourFrames != rawFrames || rawFrames <= 0) {
        std::fprintf(stderr, "bench_chat_amr: the codec made %d frames, the library %d\n", ourFrames, rawFrames);
        return 1;
    }
    std::printf("AMR encode + decode, one minute of speech (%d frames), median of %d interleaved rounds\n", rawFrames,
                kRounds);
    bench::Figure figure;
    figure.name = "chat_amr_minute";
    figure.label = "voice file codec / opencore-amr in memory";
    figure.figure = bench::median(ours) * 1000;
    figure.baseline = bench::median(raw) * 1000;
    figure.unit = "ms";
    figure.limit = kLimit;
    return bench::report(figure) ? 0 : 1;
}
