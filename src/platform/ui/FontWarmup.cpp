#include "platform/ui/FontWarmup.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

namespace platform {

namespace {

// How many warm-ups are still reading the font configuration.
struct Reading
{
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

Reading &reading()
{
    static Reading state;
    return state;
}

} // namespace

FcConfig *loadFontConfiguration()
{
    FcConfig *config = FcConfigCreate();
    if (!config)
        return nullptr;
    bool usable = FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (usable) {
        FcStrList *cacheDirectories = FcConfigGetCacheDirs(config);
        usable = cacheDirectories && FcStrListNext(cacheDirectories);
        if (cacheDirectories)
            FcStrListDone(cacheDirectories);
    }
    if (usable)
        usable = FcConfigBuildFonts(config);
    if (!usable) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

void readFontConfiguration()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (FcConfig *config = loadFontConfiguration()) {
            FcConfigSetCurrent(config); // takes a reference of its own
            FcConfigDestroy(config);
        }
    });
    FcInit(); // returns at once when a configuration is current
}

void matchFontsForChinese()
{
    // The font configuration reads its default language once, from here first.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "zh-cn");
}

void drawTextUnhinted()
{
    QFont font = QGuiApplication::font();
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

FontWarmup::FontWarmup()
    : FontWarmup(readFontConfiguration) // the toolkit's own FcInit later finds it done
{
}

FontWarmup::FontWarmup(ConfigurationReader readConfiguration)
    : m_readConfiguration(std::move(readConfiguration))
{
    auto &state = reading();
    {
        const std::lock_guard lock(state.mutex);
        ++state.count;
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        // No worker: nobody is reading, and nothing would say it is done.
        const std::lock_guard lock(state.mutex);
        --state.count;
        state.done.notify_all();
        throw;
    }
}

FontWarmup::~FontWarmup()
{
    finish();
}

void FontWarmup::warm(const QString &sample)
{
    const std::lock_guard lock(m_mutex);
    if (!m_finishing)
        m_sample = sample;
    m_wake.notify_all();
}

void FontWarmup::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void FontWarmup::awaitConfiguration()
{
    auto &state = reading();
    std::unique_lock lock(state.mutex);
    state.done.wait(lock, [&state] { return state.count == 0; });
}

void FontWarmup::run()
{
    m_readConfiguration();
    {
        auto &state = reading();
        const std::lock_guard lock(state.mutex);
        --state.count;
        state.done.notify_all();
    }
    std::optional<QString> sample;
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_sample.has_value() || m_finishing; });
        sample = m_sample;
    }
    if (!sample)
        return;
    // Measuring reads the database in and resolves the families of the
    // sample's script and of the script-neutral metrics (leading, height) a
    // label's size asks for first: the toolkit keeps them for every thread.
    const QFont font;
    (void)QFontMetricsF(font).leading();
    (void)QFontMetrics(font).horizontalAdvance(*sample);
}

} // namespace platform
