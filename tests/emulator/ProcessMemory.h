#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <string>

// A process's resident memory in MiB, from the kernel's account of it: now
// ("VmRSS"), or at its peak ("VmHWM", since the start or the last reset of
// its peak); -1 when the process is gone.
inline double residentMiB(qint64 pid, const char *field = "VmRSS")
{
    FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    double kib = -1;
    const auto length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, ": %lf kB", &kib) == 1)
            break;
    }
    std::fclose(status);
    return kib < 0 ? -1 : kib / 1024;
}
