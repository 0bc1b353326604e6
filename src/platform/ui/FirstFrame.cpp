#include "platform/ui/FirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace platform {

namespace {

constexpr char kPaintedProperty[] = "platformFirstFramePainted";

// Watches the application's paint events until one belongs to the window,
// then hands the waiting work to the event loop (after the frame is done).
class FirstFrameWatch final : public QObject
{
public:
    explicit FirstFrameWatch(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    void add(std::function<void()> fn, int latestMs)
    {
        m_work.push_back(std::move(fn));
        QTimer::singleShot(latestMs, this, [this] { release(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            // Queued: the rest of the frame is painted first.
            QTimer::singleShot(0, this, [this] { release(); });
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }

private:
    void release()
    {
        // From now on the wait is over for this window, frame or not.
        m_window->setProperty(kPaintedProperty, true);
        QCoreApplication::instance()->removeEventFilter(this);
        auto work = std::move(m_work);
        m_work.clear();
        for (auto &fn : work)
            fn();
        deleteLater();
    }

    QWidget *const m_window;
    std::vector<std::function<void()>> m_work;
};

} // namespace

void afterFirstFrame(QWidget *window, std::function<void()> fn, int latestMs)
{
    if (!window || !fn)
        return;
    window = window->window();
    if (window->property(kPaintedProperty).toBool()) {
        QTimer::singleShot(0, window, std::move(fn));
        return;
    }
    auto *watch = window->findChild<FirstFrameWatch *>(QString(), Qt::FindDirectChildrenOnly);
    if (!watch)
        watch = new FirstFrameWatch(window);
    watch->add(std::move(fn), latestMs);
}

} // namespace platform
