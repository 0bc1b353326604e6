#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>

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
