/*
 * Plays one local file at a time through a single shared object, whose state the static calls work
 * on. A new play first drops any earlier player, then stores its completion and connects the
 * player's signals before starting it. The end of the file and an error both lead to finish(),
 * which hands the result over once.
 */
#include "chat/EMAudioPlayerUtil.h"

#include "platform/media/MediaPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

using platform::MediaPlayer;

EMAudioPlayerUtil::EMAudioPlayerUtil(QObject *parent)
    : QObject(parent)
{
}

EMAudioPlayerUtil *EMAudioPlayerUtil::sharedInstance()
{
    static auto *instance = new EMAudioPlayerUtil(QCoreApplication::instance());
    return instance;
}

bool EMAudioPlayerUtil::isPlaying()
{
    return !sharedInstance()->m_player.isNull();
}

QString EMAudioPlayerUtil::playingFilePath()
{
    EMAudioPlayerUtil *self = sharedInstance();
    return self->m_player ? self->m_path : QString();
}

void EMAudioPlayerUtil::asyncPlayingWithPath(const QString &path, Completion completion)
{
    EMAudioPlayerUtil *self = sharedInstance();
    self->dropPlayer();
    self->m_playFinish = std::move(completion);
    // For a missing file the completion runs before this call returns, with no player created.
    if (!QFile::exists(path)) {
        self->finish(platform::Error{QStringLiteral("File path not exist"), 1010, {}});
        return;
    }
    auto *player = new MediaPlayer(self);
    self->m_player = player;
    self->m_path = path;
    self->m_opened = false;
    // Reaching Paused or Playing marks the file as opened: an error before that is reported as
    // 1038, a later one as 1040.
    connect(player, &MediaPlayer::stateChanged, self, [self](MediaPlayer::State state) {
        if (state == MediaPlayer::State::Paused || state == MediaPlayer::State::Playing)
            self->m_opened = true;
    });
    connect(player, &MediaPlayer::finished, self, [self] { self->finish(std::nullopt); });
    connect(player, &MediaPlayer::errorOccurred, self, [self] {
        // A file the player never opened could not be made into a player.
        self->finish(self->m_opened ? platform::Error{QStringLiteral("Play failure"), 1040, {}}
                                    : platform::Error{QStringLiteral("Failed to initialize AVAudioPlayer"), 1038, {}});
    });
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
}

void EMAudioPlayerUtil::finish(std::optional<platform::Error> error)
{
    // Player and completion are cleared before the call, so a completion that starts another file
    // does not have its new state wiped on return.
    dropPlayer();
    Completion done = std::move(m_playFinish);
    m_playFinish = nullptr;
    if (done)
        done(std::move(error));
}

void EMAudioPlayerUtil::stopCurrentPlaying()
{
    EMAudioPlayerUtil *self = sharedInstance();
    self->m_playFinish = nullptr;
    self->dropPlayer();
}

// Its own signal may be on the stack: the player goes after this event.
void EMAudioPlayerUtil::dropPlayer()
{
    if (!m_player)
        return;
    // Disconnecting first keeps the state change caused by pausing from reaching this object.
    m_player->disconnect(this);
    m_player->pause();
    m_player->deleteLater();
    m_player = nullptr;
}
