// The player's demuxer path on arbitrary bytes: each input is written to a
// file and played through MediaPlayer as fast as it decodes. Every input has
// to end in the end event or an error event; a crash, a sanitizer report or
// an input still running after ten seconds (a hang) is a finding.
#include "platform/media/MediaPlayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "DemuxFuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    static const QString path = QStringLiteral("/tmp/media-demux-fuzz-%1.mp4").arg(QCoreApplication::applicationPid());

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    platform::MediaPlayer player;
    player.setMuted(true);
    player.setPlaybackRate(1e6);
    QEventLoop loop;
    QObject::connect(&player, &platform::MediaPlayer::finished, &loop, &QEventLoop::quit);
    QObject::connect(&player, &platform::MediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] {
        std::fprintf(stderr, "DemuxFuzz: no end or error event after 10 s\n");
        std::abort();
    });
    hang.start(10000);
    player.setSource(QUrl::fromLocalFile(path));
    player.play();
    loop.exec();
    return 0;
}
