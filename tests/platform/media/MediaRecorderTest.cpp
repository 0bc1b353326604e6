#include "platform/media/AudioRecorder.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/media/FFmpeg.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoRecorder.h"

#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using platform::MediaPlayer;

namespace {

// The codecs of a file's streams, through the app's own FFmpeg loader.
std::vector<AVCodecID> codecsOf(const QString &path)
{
    const platform::FFmpeg *av = platform::loadFFmpeg();
    std::vector<AVCodecID> codecs;
    AVFormatContext *format = nullptr;
    if (!av || av->avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return codecs;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        codecs.push_back(format->streams[i]->codecpar->codec_id);
    av->avformat_close_input(&format);
    return codecs;
}

// The settings x264 wrote into a clip it coded ("... options: a=1 b=2 ...").
QByteArray encoderSettingsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto at = bytes.indexOf("options: ");
    if (at < 0)
        return {};
    return bytes.mid(at, bytes.indexOf('\0', at) - at);
}

} // namespace

TEST(MediaRecorderTest, RecordsTheSyntheticCameraToAPlayableMp4WithACover)
{
    QImage still(640, 480, QImage::Format_RGB32);
    still.fill(QColor(20, 60, 140));
    platform::ImageCameraSource camera(still);
    camera.setMoving(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));

    platform::VideoRecorder recorder;
    recorder.setCameraSource(&camera);
    QString finishedPath;
    QImage cover;
    qint64 length = 0;
    QObject::connect(&recorder, &platform::VideoRecorder::finished,
                     [&](const QString &file, const QImage &picture, qint64 ms) {
                         finishedPath = file;
                         cover = picture;
                         length = ms;
                     });
    std::vector<int> errors;
    QObject::connect(&recorder, &platform::VideoRecorder::errorOccurred,
                     [&](int code, const QString &) { errors.push_back(code); });
    // Two pieces, as a teacher holding the button twice records them. A busy
    // machine stretches the waits: each piece is timed from just before to
    // just after its start, which the recorded length lies between.
    qint64 atLeast = 0;
    qint64 atMost = 0;
    const auto piece = [&](const std::function<void()> &end) {
        QElapsedTimer outer;
        outer.start();
        ASSERT_TRUE(recorder.record(path));
        QElapsedTimer inner;
        inner.start();
        QTest::qWait(1500);
        const qint64 held = inner.elapsed();
        end();
        atLeast += held;
        atMost += outer.elapsed();
    };
    ASSERT_NO_FATAL_FAILURE(piece([&] { recorder.pause(); }));
    const int firstPiece = camera.captures();
    QTest::qWait(500);
    ASSERT_NO_FATAL_FAILURE(piece([&] { recorder.stop(); }));
    // The camera is read through both pieces; how often depends on how busy the machine is.
    EXPECT_GT(firstPiece, 0);
    EXPECT_GT(camera.captures(), firstPiece);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(finishedPath, path);
    EXPECT_GE(length, atLeast);
    EXPECT_LE(length, atMost);
    EXPECT_EQ(cover.size(), QSize(480, 360));
    EXPECT_EQ(codecsOf(path), (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
    // Each picture is coded as it comes: the encoder holds no pictures ahead
    // of it, nor a frame in flight per thread.
    const QByteArray settings = encoderSettingsOf(path);
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_FALSE(settings.contains(" rc_lookahead=")) << settings.constData();
    EXPECT_TRUE(settings.contains(" sliced_threads=1")) << settings.constData();

    MediaPlayer player;
    QSet<size_t> pictures; // one middle row of each picture
    QObject::connect(&player, &MediaPlayer::frameChanged, [&](const QImage &frame) {
        pictures.insert(qHashBits(frame.constScanLine(frame.height() / 2), size_t(frame.bytesPerLine())));
    });
    int ended = 0;
    QObject::connect(&player, &MediaPlayer::finished, [&] { ++ended; });
    player.setPlaybackRate(10);
    player.setSource(QUrl::fromLocalFile(path));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 5000);
    EXPECT_NEAR(player.duration(), length, 300);
    EXPECT_EQ(player.cover().size(), QSize(480, 360));
    player.play();
    ASSERT_SOON(ended == 1, 5000);
    EXPECT_GT(pictures.size(), 10); // the pictures move
}

TEST(MediaRecorderTest, StopsByItselfAtTheLongestLength)
{
    platform::ImageCameraSource camera(QImage(64, 48, QImage::Format_RGB32));
    camera.setMoving(true);
    QTemporaryDir dir;
    platform::VideoRecorder recorder;
    recorder.setCameraSource(&camera);
    platform::VideoRecorder::Settings settings;
    settings.maxDurationMs = 1000;
    recorder.setSettings(settings);
    qint64 length = -1;
    QObject::connect(&recorder, &platform::VideoRecorder::finished,
                     [&](const QString &, const QImage &, qint64 ms) { length = ms; });
    ASSERT_TRUE(recorder.record(dir.filePath(QStringLiteral("short.mp4"))));
    ASSERT_SOON(length >= 0, 5000);
    EXPECT_EQ(length, 1000);
    EXPECT_FALSE(recorder.isRecording());
    const int captures = camera.captures();
    QTest::qWait(300);
    EXPECT_EQ(camera.captures(), captures); // the camera is let go
}

TEST(MediaRecorderTest, RecordingWithoutACameraOrPictureFails)
{
    QTemporaryDir dir;
    platform::VideoRecorder recorder;
    std::vector<int> errors;
    QObject::connect(&recorder, &platform::VideoRecorder::errorOccurred,
                     [&](int code, const QString &) { errors.push_back(code); });
    // No file may be written where the folder does not exist.
    platform::ImageCameraSource camera(QImage(64, 48, QImage::Format_RGB32));
    recorder.setCameraSource(&camera);
    EXPECT_FALSE(recorder.record(dir.filePath(QStringLiteral("missing/clip.mp4"))));
    EXPECT_EQ(errors, std::vector<int>{platform::VideoRecorder::kErrorEncode});
    // Stopped before the first picture: nothing to keep.
    const QString path = dir.filePath(QStringLiteral("none.mp4"));
    ASSERT_TRUE(recorder.record(path));
    recorder.stop();
    EXPECT_EQ(errors.back(), platform::VideoRecorder::kErrorNothingRecorded);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(MediaRecorderTest, RecordsSyntheticVoiceAsNarrowbandWav)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice.wav"));
    platform::AudioRecorder recorder;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(recorder.start(path)) << recorder.errorText().toStdString();
    const qint64 started = clock.elapsed();
    EXPECT_TRUE(recorder.isRecording());
    double loudest = 0;
    QTimer meter;
    QObject::connect(&meter, &QTimer::timeout, [&] { loudest = std::max(loudest, recorder.level()); });
    meter.start(100);
    // Two seconds of voice, however long the machine takes to let them in.
    ASSERT_SOON(recorder.duration() >= 2000, 20000);
    const qint64 stopping = clock.elapsed();
    const qint64 length = recorder.stop();
    const qint64 stopped = clock.elapsed();
    // As long as it recorded: no more than the time from start() to stop(),
    // and none of the time before stop() lost.
    EXPECT_GE(length, stopping - started - 1);
    EXPECT_LE(length, stopped);
    EXPECT_GT(loudest, 0.05);
    EXPECT_FALSE(recorder.isRecording());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 44);
    const char *header = bytes.constData();
    EXPECT_EQ(QByteArray(header, 4), "RIFF");
    EXPECT_EQ(QByteArray(header + 8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(header + 20), 1);    // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(header + 22), 1);    // mono
    EXPECT_EQ(qFromLittleEndian<quint32>(header + 24), 8000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(header + 34), 16);
    EXPECT_EQ(qFromLittleEndian<quint32>(header + 40), quint32(bytes.size() - 44));
    EXPECT_EQ(qFromLittleEndian<quint32>(header + 4), quint32(bytes.size() - 8));
    EXPECT_EQ(bytes.size() - 44, length * 16);

    MediaPlayer player;
    player.setSource(QUrl::fromLocalFile(path));
    ASSERT_SOON(player.state() == MediaPlayer::State::Paused, 5000);
    EXPECT_NEAR(player.duration(), length, 50);

    // A cancelled recording leaves no file.
    const QString dropped = dir.filePath(QStringLiteral("dropped.wav"));
    ASSERT_TRUE(recorder.start(dropped));
    recorder.cancel();
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_FALSE(recorder.start(dir.filePath(QStringLiteral("missing/voice.wav"))));
    EXPECT_FALSE(recorder.errorText().isEmpty());
}
