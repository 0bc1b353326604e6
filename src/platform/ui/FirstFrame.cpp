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
// The watch has no meta-object of its own: it is found by name.
constexpr char kWatchName[] = "platformFirstFrameWatch";

// Watches the application's paint events until one belongs to the window,
// then hands the waiting work to the event loop (after the frame is done).
class FirstFrameWatch final : public QObject
{
public:
    explicit FirstFrameWatch(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QLatin1String(kWatchName));
        QCoreApplication::instance()->installEventFilter(this);
    }

    [[nodiscard]] bool released() const { return m_released; }

    void add(std::function<void()> fn, int latestMs)
    {
        m_work.push_back(std::move(fn));
        QTimer::singleShot(latestMs, this, [this] { release(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_released && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window.data()) {
            // Queued: the rest of the frame is painted first.
            QTimer::singleShot(0, this, [this] { release(); });
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }

private:
    void release()
    {
        // The frame's call and the fallback timer both come here: once only.
        if (m_released)
            return;
        m_released = true;
        // From now on the wait is over for this window, frame or not.
        if (m_window)
            m_window->setProperty(kPaintedProperty, true);
        QCoreApplication::instance()->removeEventFilter(this);
        auto work = std::move(m_work);
        m_work.clear();
        for (auto &fn : work)
            fn();
        deleteLater();
    }

    const QPointer<QWidget> m_window;
    std::vector<std::function<void()>> m_work;
    bool m_released = false;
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
    auto *watch = static_cast<FirstFrameWatch *>(
        window->findChild<QObject *>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly));
    if (!watch || watch->released())
        watch = new FirstFrameWatch(window);
    watch->add(std::move(fn), latestMs);
}

} // namespace platform
