#include "platform/ui/FontWarmup.h"

#include <QFont>
#include <QFontMetrics>

#include <fontconfig/fontconfig.h>

namespace platform {

FontWarmup::FontWarmup()
    : m_thread([this] { run(); })
{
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

void FontWarmup::run()
{
    // Thread-safe in fontconfig; the toolkit's own call later finds it done.
    FcInit();
    std::optional<QString> sample;
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_sample.has_value() || m_finishing; });
        sample = m_sample;
    }
    if (!sample)
        return;
    // Measuring reads the database in and resolves the sample's families.
    const QFont font;
    (void)QFontMetrics(font).horizontalAdvance(*sample);
}

} // namespace platform
