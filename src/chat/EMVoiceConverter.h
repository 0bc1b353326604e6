#pragma once

#include <QString>

// The app's door to the voice file codec: WAV recordings to AMR-NB files for
// sending, received AMR-NB files to WAV for playing.
class EMVoiceConverter
{
public:
    // 0 when at least one frame was written, 1 otherwise.
    static int wavToAmr(const QString &wavPath, const QString &amrSavePath);
    static int amrToWav(const QString &amrPath, const QString &wavSavePath);

    // The same path with another extension ("a/b.caf" -> "a/b.wav"); a name
    // without one gains it.
    [[nodiscard]] static QString pathWithExtension(const QString &path, const QString &extension);
};
