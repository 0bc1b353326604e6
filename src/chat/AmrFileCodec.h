#pragma once

// Voice files between the recorder's WAV (8 kHz, 16-bit mono PCM) and the
// AMR-NB storage format that voice messages travel in ("#!AMR\n", then
// 12.2 kbit/s frames). Plain C++ on stdio, no Qt: the routines stream one
// frame at a time, keep no shared state and may run on any thread.
#include <cstdint>
#include <cstdio>

namespace amrcodec {

constexpr int kSamplesPerFrame = 160;   // 20 ms at 8000 Hz
constexpr int kWavFrameBytes = 320;     // one frame of 16-bit samples
constexpr int kMaxAmrFrameBytes = 32;   // header byte included (12.2 kbit/s)
constexpr int kWavHeaderBytes = 48;     // the header the decoder writes
constexpr unsigned char kMagic[6] = {'#', '!', 'A', 'M', 'R', '\n'};

// The size of a storage-format frame, header byte included, for the frame
// type in bits 6-3 of `headerByte`; 0 for the types that carry no speech
// size (8-15: comfort noise, reserved, no data).
int frameSize(unsigned char headerByte);

// Encodes a WAV file to an AMR file; the number of frames written, 0 on
// failure. `channels` and `bitsPerSample` describe the WAV samples (the app
// passes 1 and 16); other layouts are reduced to 16-bit mono from the first
// channel.
int encodeWavToAmr(const char *wavPath, const char *amrPath, int channels, int bitsPerSample);

// Decodes an AMR file to a WAV file with the 48-byte header; the number of
// frames written, 0 on failure. Damaged data is skipped up to the next frame
// header equal to the first one; an incomplete last frame is dropped. A file
// whose first frame has no speech size, or is cut short, is refused before
// the WAV file is created.
int decodeAmrToWav(const char *amrPath, const char *wavPath);

// Writes the 48-byte WAV header for `frames` frames at the file's position.
bool writeWavHeader(std::FILE *file, int frames);

} // namespace amrcodec
