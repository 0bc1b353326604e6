#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <dirent.h>
#include <unistd.h>

// A number the kernel keeps of a process in /proc/<pid>/<file>, on the line
// "<field>: <number>..."; -1 when the process is gone.
inline double procFigure(qint64 pid, const char *file, const char *field)
{
    FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    double figure = -1;
    const auto length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, ": %lf", &figure) == 1)
            break;
    }
    std::fclose(status);
    return figure;
}

// A process's resident memory in MiB, from the kernel's account of it: now
// ("VmRSS"), or at its peak ("VmHWM", since the start or the last reset of
// its peak); -1 when the process is gone.
inline double residentMiB(qint64 pid, const char *field = "VmRSS")
{
    const double kib = procFigure(pid, "status", field);
    return kib < 0 ? -1 : kib / 1024;
}

// The bytes a process has read so far, from sockets and files alike, cache
// or disk: work counted, not timed.
inline double bytesRead(qint64 pid)
{
    return procFigure(pid, "io", "rchar");
}

// A process's descriptors in use: all of them, or only its sockets (which
// files its workers open for a moment never touch).
inline int descriptorsOf(qint64 pid, bool socketsOnly = false)
{
    const auto folder = "/proc/" + std::to_string(pid) + "/fd";
    int count = 0;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const auto *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            if (!socketsOnly) {
                ++count;
                continue;
            }
            char target[64] = {};
            const auto length = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            count += length > 0 && std::string_view(target, size_t(length)).starts_with("socket:") ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count;
}
