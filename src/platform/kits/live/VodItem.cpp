/*
 * Keeps resolved items in one process-wide list searched by downloadId; storing an id already held
 * replaces that entry in place, so each id occurs once and find() can stop at the first match.
 */
#include "platform/kits/live/VodItem.h"

namespace platform {

VodItemStore &VodItemStore::shared()
{
    static VodItemStore store;
    return store;
}

void VodItemStore::store(const VodItem &item)
{
    for (auto &held : m_items) {
        if (held.downloadId == item.downloadId) {
            held = item;
            return;
        }
    }
    m_items.append(item);
}

std::optional<VodItem> VodItemStore::find(const QString &downloadId) const
{
    for (const auto &held : m_items)
        if (held.downloadId == downloadId)
            return held;
    return std::nullopt;
}

void VodItemStore::clear()
{
    m_items.clear();
}

} // namespace platform
