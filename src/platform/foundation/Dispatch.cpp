/*
 * Posts callables to the application object's event loop; timers go through the same queue, so a
 * delay starts counting only once the main thread handles the posted call.
 */
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace platform {

void dispatchMain(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app || !fn)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void after(int milliseconds, std::function<void()> fn)
{
    dispatchMain([milliseconds, fn = std::move(fn)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(fn));
    });
}

void after(int milliseconds, const QObject *context, std::function<void()> fn)
{
    if (!context)
        return;
    // The context may be destroyed while the call is still queued; the guard covers that stretch,
    // and singleShot's own context covers the wait after it.
    QPointer<const QObject> guard(context);
    dispatchMain([milliseconds, guard, fn = std::move(fn)]() mutable {
        if (guard)
            QTimer::singleShot(milliseconds, guard.data(), std::move(fn));
    });
}

bool isMainThread()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform
