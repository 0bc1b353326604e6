// The player on a machine with a speaker (the fake module beside this
// program): sound nobody hears (muted, or not at normal speed) is never
// decoded, sound somebody hears is.
#include "platform/media/FFmpeg.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/Multimedia.h"
#include "VoiceRecording.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include <dlfcn.h>

using platform::MediaPlayer;

namespace {

// What a busy machine may take to open a file (the media libraries load on
// first use) or to play a few seconds: a bound on failure, never a wait.
constexpr int kSlowMs = 20000;

QString mediaFile(const char *name)
{
    return QStringLiteral(ORBIT_EMULATOR_MEDIA_DIR "/") + QLatin1String(name);
}

// Packets the players hand to a decoder, by kind, counted at FFmpeg's own
// entry point so nothing the player does on its side can hide one.
struct DecoderFeed
{
    DecoderFeed()
    {
        api = const_cast<platform::FFmpeg *>(platform::loadFFmpeg());
        if (!api)
            return;
        real = api->avcodec_send_packet;
        api->avcodec_send_packet = [](AVCodecContext *context, const AVPacket *packet) {
            if (packet) // not the end-of-stream drain, which decodes nothing new
                (context->codec_type == AVMEDIA_TYPE_AUDIO ? sound : pictures).fetch_add(1);
            return real(context, packet);
        };
    }
    ~DecoderFeed()
    {
        if (api)
            api->avcodec_send_packet = real;
    }
    platform::FFmpeg *api = nullptr;
    static inline decltype(&::avcodec_send_packet) real = nullptr;
    static inline std::atomic<int> sound{0};
    static inline std::atomic<int> pictures{0};
};

// What the fake speaker module says through `function`; -1 when it is not loaded.
template <class T>
T askSpeaker(const char *function)
{
    const QByteArray path = QFile::encodeName(QDir(QCoreApplication::applicationDirPath()).filePath(
        QStringLiteral(ORBIT_MULTIMEDIA_MODULE_FILE)));
    void *module = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return -1;
    auto *ask = reinterpret_cast<T (*)()>(dlsym(module, function));
    const T answer = ask ? ask() : -1;
    dlclose(module);
    return answer;
}

qint64 bytesPlayed()
{
    return askSpeaker<qint64>("orbitFakeSpeakerBytesPlayed");
}

double speakerVolume()
{
    return askSpeaker<double>("orbitFakeSpeakerVolume");
}

} // namespace

TEST(SpeakerTest, SoundNobodyHearsIsNeverDecoded)
{
    platform::Multimedia *devices = platform::multimedia();
    ASSERT_TRUE(devices && devices->hasSoundOutput()) << "the fake speaker module is not beside the program";
    DecoderFeed feed;
    ASSERT_NE(feed.api, nullptr);
    ASSERT_EQ(bytesPlayed(), 0);

    MediaPlayer player;
    int finished = 0;
    QObject::connect(&player, &MediaPlayer::finished, [&finished] { ++finished; });
    player.setMuted(true);
    player.setSource(QUrl::fromLocalFile(mediaFile("clip.mp4")));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, kSlowMs);
    player.play();
    ASSERT_SOON(player.position() >= 1500, kSlowMs);
    EXPECT_GE(feed.pictures.load(), 20);
    EXPECT_EQ(feed.sound.load(), 0);
    EXPECT_EQ(bytesPlayed(), 0);

    // Unmuted, the sound is decoded and played from there on.
    player.setMuted(false);
    ASSERT_SOON(feed.sound.load() >= 20 && bytesPlayed() > 0, kSlowMs);

    // Muted again, or unmuted at another speed, where sound is not played
    // either, it stops at once and stays stopped to the end.
    player.setMuted(true);
    QTest::qWait(200); // a packet read before the mute may still reach the decoder
    const int sound = feed.sound.load();
    const int pictures = feed.pictures.load();
    QTest::qWait(800);
    EXPECT_EQ(feed.sound.load(), sound);
    player.setPlaybackRate(2);
    player.setMuted(false);
    ASSERT_SOON(finished == 1, kSlowMs);
    EXPECT_EQ(feed.sound.load(), sound);
    EXPECT_GT(feed.pictures.load(), pictures + 20);
    EXPECT_EQ(player.state(), MediaPlayer::State::Ended);
}

// A voice message has only sound, which keeps its clock: it is decoded even
// muted, and plays to its end in its own time.
TEST(SpeakerTest, AMutedVoiceMessageStillKeepsItsTime)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("voice.wav"));
    qint64 length = 0;
    ASSERT_NO_FATAL_FAILURE(recordVoice(wav, 800, &length));
    DecoderFeed feed;
    ASSERT_NE(feed.api, nullptr);
    const int before = feed.sound.load();

    MediaPlayer voice;
    int finished = 0;
    QObject::connect(&voice, &MediaPlayer::finished, [&finished] { ++finished; });
    voice.setMuted(true);
    voice.setSource(QUrl::fromLocalFile(wav));
    ASSERT_SOON(voice.state() == MediaPlayer::State::Paused, kSlowMs);
    QElapsedTimer clock;
    clock.start();
    voice.play();
    ASSERT_SOON(finished == 1, length + kSlowMs);
    EXPECT_GE(clock.elapsed(), length * 3 / 4);
    EXPECT_GT(feed.sound.load(), before);
}

// The speaker plays at the player's volume, set before the sound output
// opens or after.
TEST(SpeakerTest, TheSpeakerFollowsThePlayersVolume)
{
    MediaPlayer player;
    player.setVolume(0.3);
    player.setSource(QUrl::fromLocalFile(mediaFile("clip.mp4")));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, kSlowMs);
    EXPECT_DOUBLE_EQ(speakerVolume(), 0.3);
    player.setVolume(0.7);
    EXPECT_DOUBLE_EQ(speakerVolume(), 0.7);
    player.setVolume(2);
    EXPECT_DOUBLE_EQ(speakerVolume(), 1.0);
    EXPECT_DOUBLE_EQ(player.volume(), 1.0);
}
