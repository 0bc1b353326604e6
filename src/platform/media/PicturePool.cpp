#include "platform/media/PicturePool.h"

#include "platform/foundation/MemoryUse.h"

#include <cstdlib>
#include <iterator>

namespace platform {

namespace {

// Row starts on a cache line: the converters' fast paths want aligned rows.
constexpr std::size_t kAlignment = 64;

} // namespace

PicturePool &PicturePool::shared()
{
    // Never destroyed: pictures may outlive every static at exit.
    static PicturePool *const pool = [] {
        auto *made = new PicturePool;
        MemoryUse::addReleaseStep([made] { made->dropIdle(); });
        return made;
    }();
    return *pool;
}

QImage PicturePool::take(QSize size)
{
    if (size.isEmpty())
        return {};
    const std::size_t stride = (std::size_t(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t bytes = stride * std::size_t(size.height());
    void *data = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The newest first: the memory last let go is the likeliest still in the cache.
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
            if (it->bytes == bytes) {
                data = it->data;
                m_idleBytes -= it->bytes;
                m_idle.erase(std::next(it).base());
                break;
            }
        }
    }
    if (!data)
        data = std::aligned_alloc(kAlignment, bytes);
    if (!data)
        return {};
    auto *handle = new Block{data, bytes};
    return QImage(static_cast<uchar *>(data), size.width(), size.height(), qsizetype(stride), QImage::Format_RGB32,
                  &PicturePool::returned, handle);
}

std::size_t PicturePool::idleBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_idleBytes;
}

void PicturePool::dropIdle()
{
    std::vector<Block> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_idle);
        m_idleBytes = 0;
    }
    for (const auto &block : dropped)
        std::free(block.data);
}

void PicturePool::returned(void *info)
{
    auto *block = static_cast<Block *>(info);
    shared().give(*block);
    delete block;
}

void PicturePool::give(Block block)
{
    std::unique_lock lock(m_mutex);
    // The newest memory is the warmest; the oldest goes first when over.
    m_idle.push_back(block);
    m_idleBytes += block.bytes;
    const std::size_t limit = idleLimit(block.bytes);
    std::vector<void *> dropped;
    while (m_idleBytes > limit && !m_idle.empty()) {
        dropped.push_back(m_idle.front().data);
        m_idleBytes -= m_idle.front().bytes;
        m_idle.erase(m_idle.begin());
    }
    lock.unlock();
    for (void *data : dropped)
        std::free(data);
}

} // namespace platform
