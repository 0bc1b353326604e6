/*
 * Registers sound files under numeric IDs and plays them through the multimedia module. Creating
 * an ID only checks and records the file; the effect object is made at the first play and kept in
 * the shared registry for later ones. Plays are counted there by ID, whether or not a device
 * exists.
 */
#include "platform/media/SystemSound.h"

#include "platform/media/Multimedia.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QUrl>

namespace platform {

namespace {

const QString kPhoneSoundFolder = QStringLiteral("/System/Library/Audio/UISounds/");
const QString kOurSoundFolder = QStringLiteral(":/UISounds/");
constexpr int kNotFound = -43;   // the phone's "file not found"
constexpr int kNotASound = 1954115647; // the phone's "unsupported file type"

struct Sound
{
    QString path;
    // Becomes null by itself when the effect is destroyed, so the next play makes a new one.
    QPointer<QObject> effect; // the multimedia module's sound effect
};

struct Registry
{
    QHash<SystemSound::SoundID, Sound> sounds;
    // Kept apart from `sounds` because kVibrate is counted without being registered.
    QHash<SystemSound::SoundID, int> plays;
    SystemSound::SoundID next = 4096;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString localPath(const QString &path)
{
    // The phone's folder maps to the app's resources: "/System/Library/Audio/UISounds/a.wav"
    // becomes ":/UISounds/a.wav". Other paths pass unchanged.
    if (path.startsWith(kPhoneSoundFolder))
        return kOurSoundFolder + path.mid(kPhoneSoundFolder.size());
    return path;
}

bool looksLikeWave(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto head = file.read(12);
    // A WAVE file starts with "RIFF", four bytes of size, then "WAVE" at offset 8.
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

} // namespace

int SystemSound::createSystemSoundID(const QString &path, SoundID *id)
{
    const auto local = localPath(path);
    if (!QFile::exists(local))
        return kNotFound;
    if (!looksLikeWave(local))
        return kNotASound;
    // Reached only after both checks, so a failed call uses up no ID and leaves `*id` untouched.
    auto &r = registry();
    const auto newId = r.next++;
    r.sounds.insert(newId, Sound{local, nullptr});
    if (id)
        *id = newId;
    return 0;
}

void SystemSound::playSystemSound(SoundID id)
{
    auto &r = registry();
    if (id == kVibrate) {
        ++r.plays[id];
        return;
    }
    const auto found = r.sounds.find(id);
    if (found == r.sounds.end())
        return;
    ++r.plays[id];
    if (!found->effect) {
        // Made on first play: no audio machinery starts before a sound is due.
        auto *devices = multimedia();
        if (!devices)
            return;
        // A resource path needs its URL form: ":/UISounds/a.wav" becomes "qrc:/UISounds/a.wav".
        const auto source = found->path.startsWith(QLatin1Char(':'))
            ? QUrl(QStringLiteral("qrc") + found->path)
            : QUrl::fromLocalFile(found->path);
        found->effect = devices->createSoundEffect(source, QCoreApplication::instance());
    }
    // Called by name, since only a QObject is known here and not the module's effect type.
    QMetaObject::invokeMethod(found->effect, "play");
}

int SystemSound::playCount(SoundID id)
{
    return registry().plays.value(id);
}

QString SystemSound::pathOf(SoundID id)
{
    return registry().sounds.value(id).path;
}

} // namespace platform
