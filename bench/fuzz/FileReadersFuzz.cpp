// The files the app reads back from its home: an archived record, the
// keychain file and the user defaults. Their content is whatever the disk
// holds; the first byte picks the reader.
#include "TestRecords.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    // QFile creates a missing file but not its missing folders, so the parent path has to exist
    // before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One home serves every input of the process, so each case overwrites its file from earlier
    // runs instead of making a new folder.
    static QTemporaryDir home;
    // The static initializer runs once, on the first input, and sets the root before any path
    // below is asked for.
    static const bool ready = [] {
        platform::Sandbox::setRoot(home.path());
        platform::RecordMapper::registerRecord<TestSchool>();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    // The selector byte is left out of the file; an input of one byte therefore writes an empty
    // file.
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    // Byte 7 gives 7 % 3 = 1, the keychain.
    switch (data[0] % 3) {
    case 0: {
        const QString path = QDir(platform::Sandbox::documents()).filePath(QStringLiteral("record.archive"));
        // The same bytes are read twice, as a single record and as a list.
        put(path, bytes);
        (void)platform::Archiver::unarchive<TestUser>(path);
        (void)platform::Archiver::unarchiveList<TestUser>(path);
        break;
    }
    case 1:
        put(platform::Keychain::filePath(), bytes);
        (void)platform::Keychain::password(QStringLiteral("service"), QStringLiteral("account"));
        (void)platform::Keychain::deleteAll(QStringLiteral("other"));
        break;
    default: {
        auto &defaults = platform::UserDefaults::standard();
        put(QDir(platform::Sandbox::libraryPreferences()).filePath(QStringLiteral("UserDefaults.json")), bytes);
        // The defaults object outlives each input, so the reload must follow the write for the
        // lookups to concern the new bytes.
        defaults.reload();
        (void)defaults.string(QStringLiteral("key"));
        (void)defaults.boolForKey(QStringLiteral("flag"));
        (void)defaults.contains(QStringLiteral("other"));
        break;
    }
    }
    return 0;
}
