/*
 * Delivers named notifications to handlers that run one after another inside post(). One mutex
 * guards the observer list and the map of owner watches, and post() copies the matching observers
 * under it but calls them after releasing it. The first observer added for an owner also connects
 * to that owner's destroyed signal, which leads back into removeObserver().
 */
#include "platform/foundation/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace platform {

namespace {

struct Observer
{
    // Used as a key for removal; null is accepted and means no watch is set, so such an observer
    // stays until removeObserver(nullptr) or the end of the center.
    QObject *owner = nullptr;
    QString name;
    NotificationCenter::Handler handler;
    // Cleared on removal, so an observer removed while a post is under way
    // (by another handler or another thread) is not called afterwards.
    std::atomic<bool> active{true};
};

} // namespace

struct NotificationCenter::State
{
    mutable QMutex mutex;
    QList<std::shared_ptr<Observer>> observers;
    QHash<QObject *, QMetaObject::Connection> ownerWatches;
};

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
}

NotificationCenter::~NotificationCenter()
{
    // m_state is destroyed before the QObject base drops its connections, so the watches are cut
    // here, while the state their lambda reaches still exists.
    const QMutexLocker lock(&m_state->mutex);
    for (const auto &connection : std::as_const(m_state->ownerWatches))
        disconnect(connection);
    for (const auto &observer : std::as_const(m_state->observers))
        observer->active = false;
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *owner, const QString &name, Handler handler)
{
    if (!handler || name.isEmpty())
        return;
    auto observer = std::make_shared<Observer>();
    observer->owner = owner;
    observer->name = name;
    observer->handler = std::move(handler);

    const QMutexLocker lock(&m_state->mutex);
    m_state->observers.append(std::move(observer));
    if (owner && !m_state->ownerWatches.contains(owner)) {
        // Direct: the owner may die on any thread, and its observers must be
        // gone before its memory is.
        m_state->ownerWatches.insert(
            owner, connect(owner, &QObject::destroyed, this,
                           [this](QObject *dead) { removeObserver(dead); }, Qt::DirectConnection));
    }
}

void NotificationCenter::removeObserver(QObject *owner, const QString &name)
{
    const QMutexLocker lock(&m_state->mutex);
    // Stays false when no observer of this owner remains, and only then is the watch dropped. With
    // observers for "a" and "b", removing "a" keeps the watch and removing "b" afterwards ends it.
    bool ownerLeft = false;
    for (auto it = m_state->observers.begin(); it != m_state->observers.end();) {
        const auto &observer = *it;
        if (observer->owner != owner) {
            ++it;
            continue;
        }
        if (!name.isEmpty() && observer->name != name) {
            ownerLeft = true;
            ++it;
            continue;
        }
        observer->active = false;
        it = m_state->observers.erase(it);
    }
    if (!ownerLeft) {
        const auto watch = m_state->ownerWatches.take(owner);
        if (watch)
            disconnect(watch);
    }
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    // Shared pointers keep an observer alive through this post even if a handler removes it from
    // the list. One added by a handler is first called by the next post.
    QList<std::shared_ptr<Observer>> targets;
    {
        const QMutexLocker lock(&m_state->mutex);
        for (const auto &observer : std::as_const(m_state->observers)) {
            if (observer->name == name)
                targets.append(observer);
        }
    }
    // Called outside the lock: a handler may post, add or remove observers.
    const Notification notification{name, object, userInfo};
    for (const auto &observer : std::as_const(targets)) {
        if (observer->active)
            observer->handler(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    const QMutexLocker lock(&m_state->mutex);
    int count = 0;
    for (const auto &observer : std::as_const(m_state->observers)) {
        if (observer->name == name)
            ++count;
    }
    return count;
}

} // namespace platform
