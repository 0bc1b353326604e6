/*
 * Opens the FFmpeg libraries at run time and fills one table with the addresses of their
 * functions, which the rest of the engine calls through. It also puts its own log callback in
 * front of FFmpeg's, reading HTTP requests, answer lines and status codes out of the log messages.
 * What it finds goes to counters and a watcher kept per thread, so a caller sees only what was
 * logged on its own thread.
 */
#include "platform/media/FFmpeg.h"

#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

#include <iterator>
#include <utility>

namespace platform {

namespace {

// Two steps are needed: # does not expand its argument, so the outer macro first turns the version
// macro into its number.
#define PLATFORM_STRINGIFY_INNER(x) #x
#define PLATFORM_STRINGIFY(x) PLATFORM_STRINGIFY_INNER(x)

// Dependencies first, so each library finds the ones it needs already in.
// libavcodec carries the H.264 (libx264) and AAC encoders.
const char *const kLibraries[] = {
    "libavutil.so." PLATFORM_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." PLATFORM_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." PLATFORM_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." PLATFORM_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." PLATFORM_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

thread_local int t_redirects = 0;
thread_local int t_answers = 0;
thread_local HttpRequestWatcher *t_watcher = nullptr;
// Set in load() before logged() is installed, since logged() calls it for every message.
decltype(&::av_log_default_callback) s_defaultLog = nullptr;

// Messages are recognised by level and exact format text; one worded differently is merely passed
// on.
void logged(void *context, int level, const char *format, va_list arguments)
{
    // The HTTP reader tells each request it sends only in its debug log,
    // right before it writes it.
    if (t_watcher && level == AV_LOG_DEBUG && std::strcmp(format, "request: %s\n") == 0) {
        // Reading from a va_list uses it up, and the default log below still needs the arguments,
        // hence the copy.
        va_list copy;
        va_copy(copy, arguments);
        const char *head = va_arg(copy, const char *);
        va_end(copy);
        if (head)
            t_watcher->requesting(head);
    }
    if (t_watcher && level == AV_LOG_TRACE && std::strcmp(format, "header='%s'\n") == 0) {
        va_list copy;
        va_copy(copy, arguments);
        const char *line = va_arg(copy, const char *);
        va_end(copy);
        if (line)
            t_watcher->answering(line);
    }
    // The HTTP reader tells each answer's status only in its trace.
    if (level == AV_LOG_TRACE && std::strcmp(format, "http_code=%d\n") == 0) {
        va_list copy;
        va_copy(copy, arguments);
        const int status = va_arg(copy, int);
        va_end(copy);
        // A 302 counts as a redirect, 200 and 404 as answers; a 1xx status counts as neither.
        if (status >= 300 && status < 400)
            ++t_redirects;
        else if (status >= 200)
            ++t_answers;
    }
    // The default callback applies the level set in load(), so the debug and trace lines read
    // above are not printed.
    s_defaultLog(context, level, format, arguments);
}

const FFmpeg *load()
{
    void *handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char *error = dlerror();
            qWarning("FFmpeg unavailable: %s", error ? error : kLibraries[i]);
            return nullptr;
        }
    }
    static FFmpeg api;
    bool complete = true;
    const auto find = [&](const char *name) -> void * {
        for (void *handle : handles) {
            if (void *symbol = dlsym(handle, name))
                return symbol;
        }
        // The search goes on after a miss, so one run logs all the missing functions.
        qWarning("FFmpeg function missing: %s", name);
        complete = false;
        return nullptr;
    };
#define PLATFORM_FFMPEG_RESOLVE(name) api.name = reinterpret_cast<decltype(&::name)>(find(#name));
    PLATFORM_FFMPEG_FUNCTIONS(PLATFORM_FFMPEG_RESOLVE)
#undef PLATFORM_FFMPEG_RESOLVE
    if (!complete)
        return nullptr;
    // Demuxer chatter about damaged input would flood the log; failures
    // reach the caller as error events instead.
    api.av_log_set_level(AV_LOG_FATAL);
    s_defaultLog = api.av_log_default_callback;
    api.av_log_set_callback(&logged);
    api.avformat_network_init();
    return &api;
}

} // namespace

const char *FFmpeg::describe(int error, char *buffer, size_t size) const
{
    // Inside the struct this name is the member pointer, so the call goes to the opened library. A
    // negative result means FFmpeg has no text for the number.
    if (av_strerror(error, buffer, size) < 0)
        std::snprintf(buffer, size, "error %d", error);
    return buffer;
}

int takeHttpRedirects()
{
    // Reading resets the count, so a call before an operation discards what earlier ones left.
    return std::exchange(t_redirects, 0);
}

int takeHttpAnswers()
{
    return std::exchange(t_answers, 0);
}

void watchHttpRequests(HttpRequestWatcher *watcher)
{
    // Not owned: the watcher must be unset on this same thread before it is destroyed.
    t_watcher = watcher;
}

const FFmpeg *loadFFmpeg()
{
    // Initialised once even when threads race here; a failed load is kept as null and not tried
    // again.
    static const FFmpeg *const api = load();
    return api;
}

} // namespace platform
