/*
 * Records 16-bit mono sound into a WAV file, from a microphone when one opens and otherwise from a
 * generated tone. start() writes a header with a zero length, take() runs on device data or timer
 * ticks and passes samples to write(), and stop() goes back to fill in the real length. m_samples
 * counts the samples written and drives the duration, the header sizes and the phase of the tone.
 * An open m_file marks a recording in progress.
 */
#include "platform/media/AudioRecorder.h"

#include "platform/media/Multimedia.h"

#include <QTimer>
#include <QtEndian>

#include <cmath>

namespace platform {

namespace {

constexpr int kHeaderBytes = 44;

// The RIFF header of 16-bit mono PCM at kSampleRate holding `dataBytes`.
QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray header(kHeaderBytes, '\0');
    char *p = header.data();
    const auto put32 = [](char *at, quint32 value) { qToLittleEndian(value, at); };
    const auto put16 = [](char *at, quint16 value) { qToLittleEndian(value, at); };
    memcpy(p, "RIFF", 4);
    // This size leaves out the first 8 bytes of the file: 44 - 8 = 36, so 4000 data bytes give
    // 4036.
    put32(p + 4, 36 + dataBytes);
    memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1); // linear PCM
    put16(p + 22, 1); // mono
    put32(p + 24, AudioRecorder::kSampleRate);
    put32(p + 28, AudioRecorder::kSampleRate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
    return header;
}

} // namespace

AudioRecorder::AudioRecorder(QObject *parent)
    : QObject(parent)
{
}

AudioRecorder::~AudioRecorder()
{
    // A recording still open here is deleted; stop() must come first to keep it.
    cancel();
}

qint64 AudioRecorder::duration() const
{
    // Multiplied before dividing, since dividing first would round down to whole seconds.
    return m_samples * 1000 / kSampleRate;
}

bool AudioRecorder::start(const QString &path)
{
    // Drops a running recording and its file before m_file takes the new name.
    cancel();
    m_errorText.clear();
    m_samples = 0;
    m_level = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) || m_file.write(wavHeader(0)) != kHeaderBytes) {
        m_errorText = QStringLiteral("Cannot write %1: %2").arg(path, m_file.errorString());
        m_file.close();
        return false;
    }
    if (auto *devices = multimedia())
        m_microphone = devices->openSoundInput(kSampleRate, 1);
    if (m_microphone) {
        connect(m_microphone->device(), &QIODevice::readyRead, this, &AudioRecorder::take);
    } else {
        m_clock.start();
        m_voiceTimer = new QTimer(this);
        connect(m_voiceTimer, &QTimer::timeout, this, &AudioRecorder::take);
        m_voiceTimer->start(50);
    }
    return true;
}

void AudioRecorder::take()
{
    if (!m_file.isOpen())
        return;
    if (m_microphone) {
        write(m_microphone->device()->readAll());
        return;
    }
    // The made-up voice: samples for the time passed, a tone whose loudness
    // swells and fades twice a second.
    const qint64 due = m_clock.elapsed() * kSampleRate / 1000;
    // The amount due comes from the total time passed, so a late tick makes up the whole gap.
    if (due <= m_samples)
        return;
    QByteArray samples((due - m_samples) * 2, Qt::Uninitialized);
    auto *values = reinterpret_cast<qint16 *>(samples.data());
    for (qint64 i = 0; i < due - m_samples; ++i) {
        // Time runs on from the samples already written, so the wave continues without a jump
        // between chunks.
        const double t = double(m_samples + i) / kSampleRate;
        const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 2 * t);
        values[i] = qint16(12000 * swell * std::sin(2 * M_PI * 330 * t));
    }
    write(samples);
}

void AudioRecorder::write(const QByteArray &samples)
{
    const qsizetype count = samples.size() / 2;
    if (count == 0)
        return;
    const auto *values = reinterpret_cast<const qint16 *>(samples.constData());
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(values[i])));
    // A sample of -32768 gives a peak of 32768, just over 1 after the division, hence the cap.
    m_level = std::min(1.0, peak / 32767.0);
    if (m_file.write(samples.constData(), count * 2) != count * 2) {
        // The stored text also makes stop() discard the file.
        m_errorText = m_file.errorString();
        return;
    }
    m_samples += count;
}

void AudioRecorder::stopDevice()
{
    m_microphone.reset();
    delete m_voiceTimer;
    m_voiceTimer = nullptr;
}

qint64 AudioRecorder::stop()
{
    if (!m_file.isOpen())
        return -1;
    // Collects what has come since the last call, while the device and file are still open.
    take();
    stopDevice();
    const quint32 dataBytes = quint32(m_samples * 2);
    // Overwrites the placeholder header in place; the samples after it stay untouched.
    const bool written = m_errorText.isEmpty() && m_file.seek(0) && m_file.write(wavHeader(dataBytes)) == kHeaderBytes
                         && m_file.flush();
    m_file.close();
    if (!written) {
        if (m_errorText.isEmpty())
            m_errorText = m_file.errorString();
        m_file.remove();
        return -1;
    }
    m_level = 0;
    return duration();
}

void AudioRecorder::cancel()
{
    stopDevice();
    // After a successful stop() the file is closed, so a later cancel() leaves the finished
    // recording on disk.
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

} // namespace platform
