// The voice file codec against real speech (made at test time by espeak-ng
// and sox), the file layouts peers and the recorder rely on, and damaged
// files from peers.
#include "chat/AmrFileCodec.h"
#include "chat/EMVoiceConverter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so callers notice it through their checks on size
// or content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the fatal gtest assertions can only be used in such functions.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Lowest byte first, as WAV headers store numbers: 8000 is 0x1f40 and becomes 40 1f 00 00.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// 16-bit mono 8 kHz WAV as the recorder writes it, optionally with an extra
// chunk between the format and the data.
QByteArray wavFile(const std::vector<qint16> &samples, const QByteArray &extraChunk = {})
{
    QByteArray data;
    for (qint16 s : samples)
        data += le16(quint16(s));
    // Format 1, one channel, 8000 samples a second, 16000 bytes a second, 2 bytes a sample, 16
    // bits. Without an extra chunk the samples start at byte 44: 12 for the RIFF start, 24 for
    // this chunk and 8 for the data header.
    QByteArray fmt = QByteArray("fmt ") + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    QByteArray body = QByteArray("WAVE") + fmt + extraChunk + QByteArray("data") + le32(quint32(data.size())) + data;
    // The RIFF size leaves out its own 8 bytes. For 8000 samples it is 4 + 24 + 8 + 16000 = 16036.
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

// A 440 Hz tone whose loudness swings slowly between 0.2 and 1.0 of 8000, well inside 16 bits.
// Each sample depends on its index alone, so `tone(8159)` begins with exactly the samples of
// `tone(8000)`.
std::vector<qint16> tone(int count)
{
    std::vector<qint16> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(8000 * std::sin(2 * M_PI * 440 * i / 8000.0) * (0.6 + 0.4 * std::sin(i / 900.0)));
    return samples;
}

// Does not parse the header: the caller gives its length, 44 for the recorder's layout and 48 for
// the decoder's. An odd last byte is ignored.
std::vector<qint16> wavSamples(const QByteArray &wav, int headerBytes)
{
    std::vector<qint16> samples;
    for (qsizetype at = headerBytes; at + 1 < wav.size(); at += 2)
        samples.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    return samples;
}

// The best normalised correlation of `b` against `a` over the codec's delays.
double correlation(const std::vector<qint16> &a, const std::vector<qint16> &b)
{
    // Starting from 0 keeps the result between 0 and 1. Each lag up to 399 samples, just under 50
    // ms at 8 kHz, is tried on the part where the two signals overlap. Dividing by both energies
    // makes the result independent of volume.
    double best = 0;
    for (size_t lag = 0; lag < 400 && lag < b.size(); ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i + lag < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        // Silence on either side has no energy and would divide by zero, so that lag is skipped.
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// Each test gets its own temporary folder, which is removed with the fixture, so file names can
// repeat between tests.
class AmrCodecTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray c(const QString &s) { return QFile::encodeName(s); }

    QTemporaryDir dir;
};

TEST_F(AmrCodecTest, SpeechSurvivesEncodingAndDecoding)
{
    // espeak-ng speaks at 22050 Hz; sox brings it to the recorder's format.
    const QString spoken = path("spoken.wav");
    const QString speech = path("speech.wav");
    ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                                {QStringLiteral("-w"), spoken,
                                 QStringLiteral("Good morning, the class trip starts at nine tomorrow.")}),
              0)
        << "espeak-ng is missing (scripts/install-deps installs it)";
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QStringLiteral("8000"),
                                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                        QStringLiteral("16"), QStringLiteral("-e"),
                                                        QStringLiteral("signed-integer"), speech}),
              0)
        << "sox is missing (scripts/install-deps installs it)";
    const QByteArray original = readAll(speech);
    const std::vector<qint16> input = wavSamples(original, 44);
    ASSERT_GT(input.size(), 8000u) << "espeak-ng spoke less than a second";

    ASSERT_EQ(EMVoiceConverter::wavToAmr(speech, path("speech.amr")), 0);
    const QByteArray amr = readAll(path("speech.amr"));
    // A frame covers 160 samples, 20 ms at 8 kHz. The integer division drops a last partial frame,
    // as the encoder does.
    const int frames = int(input.size() / 160);
    EXPECT_TRUE(amr.startsWith("#!AMR\n"));
    // Six bytes of magic, then 32 bytes for each frame.
    EXPECT_EQ(amr.size(), 6 + frames * 32);

    ASSERT_EQ(EMVoiceConverter::amrToWav(path("speech.amr"), path("back.wav")), 0);
    const std::vector<qint16> output = wavSamples(readAll(path("back.wav")), 48);
    EXPECT_EQ(output.size(), size_t(frames) * 160); // same duration, to the frame
    // The codec is lossy and shifts the signal, so the samples are compared by correlation and not
    // for equality.
    EXPECT_GT(correlation(input, output), 0.6);
}

TEST_F(AmrCodecTest, EncoderFramesAndWavLayouts)
{
    // One second: 50 frames of 32 bytes after the magic.
    writeAll(path("second.wav"), wavFile(tone(8000)));
    EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("second.wav")), c(path("second.amr")), 1, 16), 50);
    const QByteArray second = readAll(path("second.amr"));
    // 6 + 50 * 32 = 1606.
    ASSERT_EQ(second.size(), 1606);
    // Every 32-byte step must land on a frame's header byte. 0x3c is 7 << 3 | 4, the type in the
    // same layout as the headers built for the damaged files below.
    for (int f = 0; f < 50; ++f)
        EXPECT_EQ(quint8(second[6 + f * 32]), 0x3c) << "frame " << f;

    // 159 samples past the last full frame are dropped.
    writeAll(path("tail.wav"), wavFile(tone(8159)));
    // 8159 is 50 * 160 + 159. Since the tone starts with the same 8000 samples, the output must
    // match the first file byte for byte.
    EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("tail.wav")), c(path("tail.amr")), 1, 16), 50);
    EXPECT_EQ(readAll(path("tail.amr")), second);

    // A chunk of another id before the data changes nothing.
    writeAll(path("extra.wav"), wavFile(tone(8000), QByteArray("LIST") + le32(4040) + QByteArray(4040, 'x')));
    EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("extra.wav")), c(path("extra.amr")), 1, 16), 50);
    EXPECT_EQ(readAll(path("extra.amr")), second);
}

TEST_F(AmrCodecTest, DecoderWritesItsWavHeader)
{
    writeAll(path("second.wav"), wavFile(tone(8000)));
    ASSERT_EQ(amrcodec::encodeWavToAmr(c(path("second.wav")), c(path("second.amr")), 1, 16), 50);
    ASSERT_EQ(amrcodec::decodeAmrToWav(c(path("second.amr")), c(path("second-back.wav"))), 50);
    const QByteArray wav = readAll(path("second-back.wav"));
    // The decoder's header takes 48 bytes, not 44, because its format chunk is 20 bytes long with
    // four zero bytes at the end. The samples add 50 * 160 * 2 = 16000.
    ASSERT_EQ(wav.size(), 16048);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The file size less the first 8 bytes: 16048 - 8.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 16040u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 16), 20u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 32), 2);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 36), 0u);
    EXPECT_EQ(wav.mid(40, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 44), 16000u);

    // A stray byte between two frames costs no frame.
    QByteArray stray = readAll(path("second.amr"));
    // Lands right after the tenth frame, where the decoder expects the eleventh header. It has to
    // move past the odd byte and find the real header to reach 50 again.
    stray.insert(6 + 10 * 32, char(0x55));
    writeAll(path("stray.amr"), stray);
    EXPECT_EQ(amrcodec::decodeAmrToWav(c(path("stray.amr")), c(path("stray.wav"))), 50);
}

// Files a peer may send: none may crash or read past a frame (the asan build
// runs this table too); each gives the frames it says and no more.
TEST_F(AmrCodecTest, DamagedAmrFilesFromPeers)
{
    writeAll(path("second.wav"), wavFile(tone(8000)));
    ASSERT_EQ(amrcodec::encodeWavToAmr(c(path("second.wav")), c(path("good.amr")), 1, 16), 50);
    const QByteArray good = readAll(path("good.amr"));
    const QByteArray magic("#!AMR\n");

    // `frames` is the decoder's return value, and `wavMade` tells whether an output file may exist
    // afterwards.
    struct Case {
        const char *what;
        QByteArray bytes;
        int frames;
        bool wavMade;
    };
    // The counts follow from the sizes. "headers only" has 200 bytes, enough for 6 frames of 32
    // with 8 left over. "smallest frames" has one header with 12 data bytes, then a header with
    // nothing behind it, which adds no frame. A bare magic still counts as one frame and makes a
    // file.
    const Case cases[] = {
        {"empty file", QByteArray(), 0, false},
        {"half a magic", QByteArray("#!AM"), 0, false},
        {"another magic", QByteArray("#!AMR-WB\n") + good.mid(6), 0, false},
        {"a WAV file", readAll(path("second.wav")), 0, false},
        {"only the magic", magic, 1, true},
        {"first frame cut short", magic + good.mid(6, 20), 0, false},
        {"last frame cut short", good.left(good.size() - 5), 49, true},
        {"comfort noise first", magic + QByteArray(1, char(8 << 3 | 4)) + QByteArray(40, '\x7f'), 0, false},
        {"no-data type first", magic + QByteArray(1, char(15 << 3 | 4)) + good.mid(6), 0, false},
        {"reserved type first", magic + QByteArray(1, char(12 << 3)) + QByteArray(500, '\xff'), 0, false},
        {"garbage after one frame", good.left(6 + 32) + QByteArray(4000, '\x01'), 1, true},
        {"headers only", magic + QByteArray(200, char(0x3c)), 6, true},
        {"smallest frames", magic + QByteArray(1, char(0x04)) + QByteArray(12, '\x00') + QByteArray(1, char(0x04)), 1,
         true},
        {"all 0xff", magic + QByteArray(1000, '\xff'), 0, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        const QString amr = path("damaged.amr");
        const QString wav = path("damaged.wav");
        // Without this, the output of the case before would make the existence check pass or fail
        // wrongly.
        QFile::remove(wav);
        writeAll(amr, test.bytes);
        EXPECT_EQ(amrcodec::decodeAmrToWav(c(amr), c(wav)), test.frames);
        EXPECT_EQ(QFile::exists(wav), test.wavMade);
        if (test.wavMade) {
            // A 48-byte header and 160 samples of 2 bytes for each frame.
            EXPECT_EQ(readAll(wav).size(), 48 + test.frames * 320);
        }
        // The converter turns the frame count into a status: 0 when at least one frame came out,
        // otherwise 1. It writes to the same WAV path, so it runs after the checks on that file.
        EXPECT_EQ(EMVoiceConverter::amrToWav(amr, wav), test.frames > 0 ? 0 : 1);
    }
    EXPECT_EQ(amrcodec::decodeAmrToWav(c(path("missing.amr")), c(path("out.wav"))), 0);
    EXPECT_FALSE(QFile::exists(path("out.wav")));
}

// Unlike the decoder, the encoder leaves an output file even when it finds no frame: the 6-byte
// magic alone.
TEST_F(AmrCodecTest, DamagedWavFilesEncodeNothingAndStop)
{
    const QByteArray good = wavFile(tone(1600));
    struct Case {
        const char *what;
        QByteArray bytes;
        int frames;
    };
    // Byte 36 is the end of the format chunk and byte 44 the first sample. The oversized chunk's
    // data starts at 44, and 44 + 0xfffffff0 would wrap to 28 in 32 bits, back before the chunk,
    // so a search using such sums could go round for ever. 300 bytes are 150 samples, 10 short of
    // a frame.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"header cut", good.left(30), 0},
        {"no data chunk", good.left(36) + QByteArray("LIST") + le32(8) + QByteArray(8, 'x'), 0},
        {"chunk larger than the file", good.left(36) + QByteArray("LIST") + le32(0xfffffff0u) + good.mid(36), 0},
        {"data shorter than a frame", good.left(44 + 300), 0},
        {"well formed", good, 10},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        writeAll(path("in.wav"), test.bytes);
        EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("in.wav")), c(path("out.amr")), 1, 16), test.frames);
        // All cases write to one output path, so the size also shows that the file was started
        // afresh.
        EXPECT_EQ(readAll(path("out.amr")).size(), 6 + test.frames * 32);
    }
    EXPECT_EQ(EMVoiceConverter::wavToAmr(path("missing.wav"), path("x.amr")), 1);
}

TEST_F(AmrCodecTest, OtherWavLayoutsBecomeMonoFrames)
{
    // 8-bit unsigned stereo: 320 sample frames give 2 AMR frames.
    QByteArray data;
    // The left channel carries a tone around 128, the middle of unsigned 8-bit samples, and the
    // right one stays silent at 128.
    for (int i = 0; i < 320; ++i)
        data += QByteArray(1, char(128 + int(60 * std::sin(i / 5.0)))) + QByteArray(1, char(128));
    QByteArray fmt = QByteArray("fmt ") + le32(16) + le16(1) + le16(2) + le32(8000) + le32(16000) + le16(2) + le16(8);
    QByteArray body = QByteArray("WAVE") + fmt + QByteArray("data") + le32(quint32(data.size())) + data;
    writeAll(path("stereo8.wav"), QByteArray("RIFF") + le32(quint32(body.size())) + body);
    // The last two arguments are the channel count and the bits per sample. One byte for each of
    // two channels makes 320 sample frames, and 320 / 160 = 2.
    EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("stereo8.wav")), c(path("stereo8.amr")), 2, 8), 2);
    // No channels, or 12 bits per sample on the next line, is refused with a count of 0.
    EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("stereo8.wav")), c(path("bad.amr")), 0, 16), 0);
    EXPECT_EQ(amrcodec::encodeWavToAmr(c(path("stereo8.wav")), c(path("bad.amr")), 1, 12), 0);
}

} // namespace
