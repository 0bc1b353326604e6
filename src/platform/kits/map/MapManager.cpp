/*
 * Holds the map key given to start(), which refuses an empty one, and makes the manager that
 * started last available through current().
 */
#include "platform/kits/map/MapManager.h"

#include <QPointer>

namespace platform {

namespace {
// Reads as null again once the started manager is destroyed.
QPointer<MapManager> s_current;
} // namespace

MapManager::MapManager(QObject *parent)
    : QObject(parent)
{
}

bool MapManager::start(const QString &key)
{
    if (key.isEmpty())
        return false;
    m_key = key;
    m_started = true;
    s_current = this;
    return true;
}

MapManager *MapManager::current()
{
    return s_current;
}

} // namespace platform
