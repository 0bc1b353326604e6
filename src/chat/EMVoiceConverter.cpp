/*
 * Passes file names to the codec in the file system's own encoding and turns its frame counts into
 * the 0 or 1 result callers test.
 */
#include "chat/EMVoiceConverter.h"

#include "chat/AmrFileCodec.h"

#include <QFile>
#include <QFileInfo>

int EMVoiceConverter::wavToAmr(const QString &wavPath, const QString &amrSavePath)
{
    const int frames = amrcodec::encodeWavToAmr(QFile::encodeName(wavPath).constData(),
                                                QFile::encodeName(amrSavePath).constData(), 1, 16);
    return frames > 0 ? 0 : 1;
}

int EMVoiceConverter::amrToWav(const QString &amrPath, const QString &wavSavePath)
{
    const int frames = amrcodec::decodeAmrToWav(QFile::encodeName(amrPath).constData(),
                                                QFile::encodeName(wavSavePath).constData());
    return frames > 0 ? 0 : 1;
}

QString EMVoiceConverter::pathWithExtension(const QString &path, const QString &extension)
{
    // Only the text after the last dot is swapped, so "a/b.c.amr" with "wav" becomes "a/b.c.wav".
    const QString suffix = QFileInfo(path).suffix();
    return (suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1)) + QLatin1Char('.') + extension;
}
