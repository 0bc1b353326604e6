#pragma once

#include <QString>

namespace platform {

// System sounds by id, as the phone offers them: short sound files made into
// ids once and played by id, and the vibration id. Files under the phone's
// "/System/Library/Audio/UISounds/" are our own, under ":/UISounds/". Without
// a sound device (or a motor) playing does nothing and fails nothing.
// Main thread only.
class SystemSound final
{
public:
    using SoundID = quint32;
    static constexpr SoundID kVibrate = 4095;

    // 0 and a new id on success; a non-zero status (and `id` untouched) when
    // the file does not exist or is not a sound.
    static int createSystemSoundID(const QString &path, SoundID *id);
    static void playSystemSound(SoundID id);

    // How often each id was played in this run (tests, the tour).
    [[nodiscard]] static int playCount(SoundID id);
    [[nodiscard]] static QString pathOf(SoundID id);
};

} // namespace platform
