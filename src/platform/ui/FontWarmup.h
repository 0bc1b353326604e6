#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct _FcConfig; // fontconfig's FcConfig

namespace platform {

// The system's font configuration and its fonts, read as fontconfig's own
// start-up reads them (FONTCONFIG_FILE and the rest of its environment
// included) except for the rule files it ships unused, which it parses as well
// only for configuration tools to list and which made most of its start-up.
// Null where its start-up would make a configuration of its own instead (the
// file cannot be read or parsed, it names no cache directory): FcInit reads
// that one as usual. The caller owns the result.
_FcConfig *loadFontConfiguration();

// fontconfig initialised with the configuration above (FcInit's own where
// there is none); the first call reads it, later ones find it read. Before any
// thread asks for a font: a configuration read meanwhile is replaced.
void readFontConfiguration();

// The app's texts are Simplified Chinese: fonts are matched for that language,
// as on a phone set to Chinese, whatever language the desktop runs in (a
// language the user set for the font configuration stays). The system font is
// then one Chinese face instead of a Latin face with a Chinese fallback, so
// every size of text loads one font engine instead of two. Before any thread
// starts and before the first font is asked for.
void matchFontsForChinese();

// Text is drawn from the fonts' outlines as a phone draws it, without fitting
// them to the pixel grid. Hinting a Chinese face made each thread's first text
// analyse the whole face and every new size of text fit each glyph, which the
// first screen paid for each size it shows. Once the application object
// exists, before the first font is made.
void drawTextUnhinted();

// The fonts a program's first text needs, made ready on a worker thread while
// the main thread starts the application and builds its first screen: the
// system's font configuration (read before the application object exists),
// then the font database and the families a sample text needs (a Chinese
// text needs a fallback family found). Most of what the first measured text
// costs is that, read once per process; the font engines a thread makes stay
// its own.
class FontWarmup final
{
public:
    // What reads the system's font configuration; readFontConfiguration by
    // default.
    using ConfigurationReader = std::function<void()>;

    FontWarmup();
    explicit FontWarmup(ConfigurationReader readConfiguration);
    ~FontWarmup();
    FontWarmup(const FontWarmup &) = delete;
    FontWarmup &operator=(const FontWarmup &) = delete;

    // Once the application object exists.
    void warm(const QString &sample);
    // Waits for the worker; before the application object goes.
    void finish();

    // Returns once no warm-up is still reading the font configuration (at
    // once when none is). Called before a screen that measures text is built:
    // a thread asking the toolkit for a font while the configuration is being
    // read does not wait for it but reads the whole of it a second time, which
    // costs more than the rest of the wait.
    static void awaitConfiguration();

private:
    void run();

    ConfigurationReader m_readConfiguration;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QString> m_sample;
    bool m_finishing = false;
    std::thread m_thread;
};

} // namespace platform
