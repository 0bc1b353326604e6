#pragma once

#include "platform/media/SystemSound.h"

#include <QString>

// A system sound or the vibration, made once and played by id. A sound that
// could not be made keeps id 0, which plays nothing.
class LQMsgPlaySound final
{
public:
    static LQMsgPlaySound initSystemShake();
    static LQMsgPlaySound initSystemSoundWithName(const QString &name, const QString &type);
    static LQMsgPlaySound initNewSystemSoundWithName(const QString &name, const QString &type);

    void play() const;
    [[nodiscard]] platform::SystemSound::SoundID soundID() const { return m_soundID; }

private:
    static LQMsgPlaySound fromPath(const QString &path);

    platform::SystemSound::SoundID m_soundID = 0;
};
