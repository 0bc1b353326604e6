/*
 * Runs registered actions when a screen passes through its appearance steps. The first on() call
 * for a screen gives it one child object, which filters the screen's events and keeps its actions;
 * later calls find that child again and append to it. An appearance event then runs the actions
 * whose step matches. logPageView and hideNavigationBar are each a pair of on() calls, one for
 * showing and one for hiding.
 */
#include "ui/ScreenShowing.h"

#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QObject>

#include <utility>

namespace ScreenShowing {

namespace {

// One per screen: the actions of every step, in the order they were added.
class Follower final : public QObject
{
public:
    static inline const QString kName = QStringLiteral("ScreenShowing::Follower");

    explicit Follower(platform::ViewController *screen)
        : QObject(screen)
    {
        setObjectName(kName);
        screen->installEventFilter(this);
    }

    void add(Step step, std::function<void(bool)> action) { m_actions.append({step, std::move(action)}); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != platform::AppearanceEvent::eventType())
            return false;
        const auto *appearance = static_cast<platform::AppearanceEvent *>(event);
        const auto actions = m_actions; // an action may add others
        for (const auto &[step, action] : actions) {
            if (step == appearance->step())
                action(appearance->animated());
        }
        // False lets the event travel on, so the screen and its other filters still receive it.
        return false;
    }

private:
    QList<std::pair<Step, std::function<void(bool)>>> m_actions;
};

} // namespace

void on(platform::ViewController *screen, Step step, std::function<void(bool animated)> action)
{
    // Looked up by object name and then cast, as the class has no Q_OBJECT for findChild to match
    // on. Only direct children count, or a nested screen's follower could be taken for this one's.
    auto *follower = dynamic_cast<Follower *>(screen->findChild<QObject *>(Follower::kName, Qt::FindDirectChildrenOnly));
    if (!follower)
        follower = new Follower(screen);
    follower->add(step, std::move(action));
}

void logPageView(platform::ViewController *screen, const QString &name, From from)
{
    const bool will = from == From::WillAppear;
    on(screen, will ? Step::WillAppear : Step::DidAppear,
       [name](bool) { platform::Analytics::beginLogPageView(name); });
    on(screen, will ? Step::WillDisappear : Step::DidDisappear,
       [name](bool) { platform::Analytics::endLogPageView(name); });
}

void hideNavigationBar(platform::ViewController *screen)
{
    on(screen, Step::WillAppear, [screen](bool animated) {
        // Asked for at each step rather than once at registration, so the screen may join a
        // navigation controller later; without one the step does nothing.
        if (auto *navigation = screen->navigationController())
            navigation->setNavigationBarHidden(true, animated);
    });
    on(screen, Step::WillDisappear, [screen](bool animated) {
        if (auto *navigation = screen->navigationController())
            navigation->setNavigationBarHidden(false, animated);
    });
}

} // namespace ScreenShowing
