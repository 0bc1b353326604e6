#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace platform {
class MediaPlayer;
} // namespace platform

// The voice player beneath the audio device manager: one file at a time on
// the media engine's player (silent and on time without a sound device).
// Main thread.
class EMAudioPlayerUtil : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(std::optional<platform::Error>)>;

    static EMAudioPlayerUtil *sharedInstance();

    static bool isPlaying();
    // The playing file's path, or a null string.
    static QString playingFilePath();
    // Plays a WAV file; a play started before is dropped without its
    // completion.
    static void asyncPlayingWithPath(const QString &path, Completion completion);
    // Stops without calling the completion.
    static void stopCurrentPlaying();

private:
    explicit EMAudioPlayerUtil(QObject *parent = nullptr);
    void finish(std::optional<platform::Error> error);
    void dropPlayer();

    QPointer<platform::MediaPlayer> m_player;
    QString m_path;
    bool m_opened = false;
    Completion m_playFinish;
};
