/*
 * Makes sound objects from the vibration id or from a file in the system's sound folders, and
 * plays them by the id they hold.
 */
#include "app/LQMsgPlaySound.h"

LQMsgPlaySound LQMsgPlaySound::initSystemShake()
{
    LQMsgPlaySound sound;
    sound.m_soundID = platform::SystemSound::kVibrate;
    return sound;
}

LQMsgPlaySound LQMsgPlaySound::fromPath(const QString &path)
{
    LQMsgPlaySound sound;
    platform::SystemSound::SoundID id = 0;
    // A result of 0 means success, so the id is taken over just then; otherwise the sound keeps
    // its default id.
    if (platform::SystemSound::createSystemSoundID(path, &id) == 0)
        sound.m_soundID = id;
    return sound;
}

LQMsgPlaySound LQMsgPlaySound::initSystemSoundWithName(const QString &name, const QString &type)
{
    return fromPath(QStringLiteral("/System/Library/Audio/UISounds/%1.%2").arg(name, type));
}

LQMsgPlaySound LQMsgPlaySound::initNewSystemSoundWithName(const QString &name, const QString &type)
{
    return fromPath(QStringLiteral("/System/Library/Audio/UISounds/Modern/%1.%2").arg(name, type));
}

void LQMsgPlaySound::play() const
{
    platform::SystemSound::playSystemSound(m_soundID);
}
