// A multimedia module for machines without a sound server: it claims a
// speaker that takes every sample written to it and has no microphone or
// camera. Built under the real module's file name beside the one test
// program that needs a speaker, which opens it in place of Qt Multimedia's.
#include "platform/media/Multimedia.h"

#include <QIODevice>
#include <QObject>

#include <atomic>

namespace {

std::atomic<qint64> g_bytesPlayed{0};
std::atomic<double> g_volume{-1}; // the last speaker's, -1 until it is given one

class Sink final : public QIODevice
{
public:
    Sink() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        g_bytesPlayed += size;
        return size;
    }
};

class Speaker final : public platform::SoundStream
{
public:
    Speaker() { g_volume = -1; }
    QIODevice *device() const override { return &m_sink; }
    void setVolume(double volume) override { g_volume = volume; }

private:
    mutable Sink m_sink;
};

class Devices final : public platform::Multimedia
{
public:
    QObject *createSoundEffect(const QUrl &, QObject *parent) override { return new QObject(parent); }
    bool hasSoundOutput() override { return true; }
    std::unique_ptr<platform::SoundStream> openSoundInput(int, int) override { return nullptr; }
    std::unique_ptr<platform::SoundStream> openSoundOutput(int, int, int) override
    {
        return std::make_unique<Speaker>();
    }
    void watchSoundOutputs(QObject *, std::function<void(platform::SoundRouteChange)>) override {}
    bool hasCamera() override { return false; }
    std::unique_ptr<platform::CameraDevice> openCamera() override { return nullptr; }
};

} // namespace

extern "C" Q_DECL_EXPORT platform::Multimedia *orbitMultimedia()
{
    static Devices devices;
    return &devices;
}

// What the speaker has been given, in bytes, for the test to read.
extern "C" Q_DECL_EXPORT qint64 orbitFakeSpeakerBytesPlayed()
{
    return g_bytesPlayed.load();
}

// The volume the last opened speaker was given, -1 for none.
extern "C" Q_DECL_EXPORT double orbitFakeSpeakerVolume()
{
    return g_volume.load();
}
