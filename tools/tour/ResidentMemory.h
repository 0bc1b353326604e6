#pragma once

#include <QByteArray>
#include <QFile>

// This process's resident memory as the kernel counts it (/proc/self/status),
// in bytes; 0 where the kernel does not tell. Processes the app starts (the
// web engine's renderer, the emulator, Prosody) are not counted.
namespace ResidentMemory {

inline qint64 statusField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const auto &line : status.readAll().split('\n')) {
        if (!line.startsWith(key))
            continue;
        const auto value = line.mid(key.size()).trimmed(); // "123456 kB" or "12"
        const auto space = value.indexOf(' ');
        return (space < 0 ? value : value.left(space)).toLongLong();
    }
    return 0;
}

// Resident now.
inline qint64 current()
{
    return statusField("VmRSS") * 1024;
}

// The most this process has held resident since it started.
inline qint64 peak()
{
    return statusField("VmHWM") * 1024;
}

// Threads of this process now.
inline qint64 threads()
{
    return statusField("Threads");
}

} // namespace ResidentMemory
