/*
 * Writes a small text report when the process gets a fatal signal, and lists the reports found on
 * disk. startWithModules does the preparation in normal context: it creates the folder, copies its
 * path into a static buffer and installs the handler. The handler then builds the file name by
 * hand in stack buffers and writes through plain file descriptors.
 */
#include "platform/kits/crash/CrashReporter.h"

#include "platform/foundation/Sandbox.h"

#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Filled before any signal can come: a handler may only use what is ready.
char g_folder[4096];
bool g_started = false;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

void writeText(int fd, const char *text)
{
    const auto length = std::strlen(text);
    auto written = ::write(fd, text, length);
    (void)written;
}

void writeNumber(int fd, long value)
{
    char digits[24];
    int i = sizeof digits;
    digits[--i] = '\0';
    bool negative = value < 0;
    // Negating as unsigned keeps the smallest long well defined, since its positive value does not
    // fit in a long.
    unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        // Digits are filled in from the right: -305 stores '5', '0', '3', then '-', and the text
        // starts at the last index written. Stopping at i > 1 leaves room for the sign.
        digits[--i] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && i > 1);
    if (negative && i > 0)
        digits[--i] = '-';
    writeText(fd, digits + i);
}

void onFatalSignal(int signal)
{
    char path[4200];
    const long now = static_cast<long>(std::time(nullptr));
    // Only async-signal-safe calls from here on.
    std::size_t used = 0;
    auto append = [&](const char *text) {
        const auto length = std::strlen(text);
        // A piece that does not fit is skipped whole. The strict comparison keeps one byte free
        // for the terminator written at path[used].
        if (used + length < sizeof path) {
            std::memcpy(path + used, text, length);
            used += length;
        }
    };
    append(g_folder);
    append("/crash-");
    char stamp[24];
    int i = sizeof stamp;
    stamp[--i] = '\0';
    long rest = now;
    do {
        stamp[--i] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && i > 0);
    append(stamp + i);
    append(".txt");
    path[used] = '\0';

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        writeText(fd, "signal ");
        writeNumber(fd, signal);
        writeText(fd, "\ntime ");
        writeNumber(fd, now);
        writeText(fd, "\nbacktrace:\n");
        void *frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // With the default action restored first, the raised signal ends the process instead of
    // entering this handler again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void CrashReporter::startWithModules(const QStringList &modules)
{
    if (g_started || !modules.contains(kCrashModule))
        return;
    const auto folder = reportFolder();
    QDir().mkpath(folder);
    const auto bytes = QFile::encodeName(folder);
    // The path and its terminator must fit the buffer. If they don't, no handler is installed and
    // isStarted() stays false.
    if (bytes.size() >= qsizetype(sizeof g_folder))
        return;
    std::memcpy(g_folder, bytes.constData(), bytes.size());
    g_folder[bytes.size()] = '\0';
    // backtrace() loads its helper library on first use; do that now, not in the handler.
    void *warm[1];
    ::backtrace(warm, 1);
    for (const int signal : kSignals)
        std::signal(signal, onFatalSignal);
    g_started = true;
}

bool CrashReporter::isStarted()
{
    return g_started;
}

QString CrashReporter::reportFolder()
{
    return QDir(Sandbox::libraryCaches()).filePath(QStringLiteral("CrashReports"));
}

QStringList CrashReporter::pendingReports()
{
    QDir dir(reportFolder());
    QStringList result;
    // QDir::Time alone sorts newest first, so Reversed gives oldest first. The order follows
    // modification time, not the number in the name.
    for (const auto &name : dir.entryList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Time | QDir::Reversed))
        result.append(dir.filePath(name));
    return result;
}

} // namespace platform
