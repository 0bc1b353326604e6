/*
 * Keeps a list of child screens, the last one on top, and turns a change of that list into a
 * hand-over from the old top to the new. Push, pop and replace first finish a running slide, then
 * edit m_stack and call transition(), which makes the appearance calls, updates the bar and stores
 * the closing work in m_finishTransition. finishTransition() runs that work once: straight away
 * when nothing slides, otherwise when the animation ends or the next change comes. Removed screens
 * stay child widgets until then and are only then scheduled for deletion.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/Check.h"
#include "platform/ui/ScreenFocus.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

#include <QVariantAnimation>

namespace platform {

namespace {
constexpr int kSlideMs = 300;
}

NavigationController::NavigationController(ViewController *rootViewController, QWidget *parent)
    : ViewController(parent)
    , m_bar(new NavigationBar(this))
{
    // The bar must exist by now, since setViewControllers() lays screens out against it and fills
    // it.
    if (rootViewController)
        setViewControllers({rootViewController});
}

NavigationController::~NavigationController()
{
    if (m_animation)
        m_animation->stop();
    // Dropped without being called, so the closing work does not touch a stack that is being
    // destroyed.
    m_finishTransition = nullptr;
}

ViewController *NavigationController::topViewController() const
{
    return m_stack.isEmpty() ? nullptr : m_stack.last();
}

ViewController *NavigationController::visibleViewController() const
{
    auto *top = topViewController();
    if (!top)
        return nullptr;
    auto *shown = top;
    // A presented screen may itself present another, so the chain is followed to its end.
    while (shown->presentedViewController())
        shown = shown->presentedViewController();
    return shown;
}

bool NavigationController::isTransitioning() const
{
    return m_animation != nullptr;
}

void NavigationController::finishTransition()
{
    if (m_animation) {
        auto *animation = m_animation;
        // Cleared before stop(), so that the finished handler no longer recognises this animation
        // and cannot enter here again.
        m_animation = nullptr;
        animation->stop();
        // This may run inside the animation's own finished signal, where deleting it directly
        // would destroy the sender.
        animation->deleteLater();
    }
    // Moved to a local first: the closing work makes appearance calls, and if one of them starts
    // another change, it must not find the same work still pending.
    if (auto finish = std::move(m_finishTransition)) {
        m_finishTransition = nullptr;
        finish();
    }
}

void NavigationController::adopt(ViewController *controller)
{
    controller->setParentViewController(this);
    // QWidget::setParent hides the widget it moves; transition() later shows the one that becomes
    // the top.
    if (controller->parentWidget() != this)
        controller->setParent(this);
    layoutChild(controller);
}

// Under a translucent bar a screen fills the whole height and gets the bar's height as its top
// guide; under an opaque one it starts below the bar with a guide of 0. In a controller 667 high
// that is y 0, height 667, guide 64 against y 64, height 603, guide 0. The x position is kept, so
// a layout during a slide does not make the screen jump.
void NavigationController::layoutChild(ViewController *controller)
{
    const bool barShown = !m_barHidden;
    const bool underBar = barShown && m_bar->isTranslucent();
    const int top = barShown && !underBar ? NavigationBar::kHeight : 0;
    controller->setGeometry(controller->x(), top, width(), height() - top);
    controller->setLayoutGuides(underBar ? NavigationBar::kHeight : 0, bottomLayoutGuide());
}

void NavigationController::resizeEvent(QResizeEvent *)
{
    m_bar->setGeometry(0, 0, width(), NavigationBar::kHeight);
    for (auto *controller : std::as_const(m_stack))
        layoutChild(controller);
}

// The bottom guide is handed down through layoutChild(), so the screens are laid out again to pick
// up the new value.
void NavigationController::viewLayoutGuidesChanged()
{
    for (auto *controller : std::as_const(m_stack))
        layoutChild(controller);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    m_barHidden = hidden;
    m_bar->setVisible(!hidden);
    for (auto *controller : std::as_const(m_stack))
        layoutChild(controller);
    if (!hidden)
        m_bar->raise();
}

void NavigationController::updateBar()
{
    auto *top = topViewController();
    // The back item belongs to the screen just below the top; with a single screen there is none.
    NavigationItem *backItem = m_stack.size() > 1 ? m_stack.at(m_stack.size() - 2)->navigationItem() : nullptr;
    QPointer<NavigationController> self(this);
    m_bar->setItems(top ? top->navigationItem() : nullptr, backItem, [self] {
        if (self)
            self->popViewController(true);
    });
    // transition() has just raised a screen, which would otherwise cover the bar.
    m_bar->raise();
}

QList<ViewController *> NavigationController::childViewControllersForAppearance() const
{
    // Only the top screen takes part in the stack's own appearance; those below it are hidden.
    if (auto *top = topViewController())
        return {top};
    return {};
}

void NavigationController::transition(ViewController *from, ViewController *to, bool forward, bool animated,
                                      QList<ViewController *> removed)
{
    const bool onScreen = appearance() == Appearance::Appeared;
    if (to && (onScreen || appearance() == Appearance::Appearing))
        to->loadViewIfNeeded(); // the view loads before any appearance call
    if (!onScreen && appearance() == Appearance::Appearing && from && from != to) {
        // Changed while the stack itself is appearing: the new top takes the
        // old one's place in that appearance.
        from->beginAppearanceTransition(false, false);
        from->endAppearanceTransition();
        // No matching end call follows here, and the closing work skips it too because onScreen is
        // false: it is left to the appearance already under way.
        if (to)
            to->beginAppearanceTransition(true, false);
    }
    if (onScreen && from != to) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    // Screens leaving the stack still know their navigation controller while
    // they are told they disappear (a screen that hid the bar shows it again
    // then), as on a phone; only now do they leave it.
    for (auto *gone : removed)
        gone->setParentViewController(nullptr);
    if (to) {
        to->move(0, to->y());
        to->show();
        // A pushed screen slides in over the old one; on a pop the leaving screen stays above the
        // one it uncovers.
        if (forward || !from)
            to->raise();
        else if (from)
            from->raise();
        takeFocus(to);
    }
    updateBar();
    emit stackChanged();

    // Screens can be deleted while the slide runs, so the closing work and the animation hold
    // guarded pointers.
    QPointer<ViewController> fromGuard(from);
    QPointer<ViewController> toGuard(to);
    QList<QPointer<ViewController>> removedGuards;
    for (auto *controller : removed)
        removedGuards.append(controller);
    m_finishTransition = [this, fromGuard, toGuard, removedGuards, onScreen] {
        if (fromGuard && fromGuard != toGuard) {
            fromGuard->hide();
            fromGuard->move(0, fromGuard->y());
        }
        if (toGuard)
            toGuard->move(0, toGuard->y());
        // Ends just the appearance calls begun above, the leaving screen before the arriving one.
        if (onScreen) {
            if (fromGuard && fromGuard != toGuard)
                fromGuard->endAppearanceTransition();
            if (toGuard)
                toGuard->endAppearanceTransition();
        }
        for (const auto &gone : removedGuards) {
            // A removed screen that was put back in the stack, or given another parent in the
            // meantime, has a new owner and must not be deleted.
            if (gone && !m_stack.contains(gone.data()) && gone->parentViewController() == nullptr
                && gone->parentWidget() == this) {
                gone->hide();
                gone->deleteLater();
            }
        }
    };

    // A slide needs two different screens and a stack that is on screen; otherwise the closing
    // work runs at once.
    if (!(animated && onScreen && from && to && from != to)) {
        finishTransition();
        return;
    }
    const int w = width();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The upper screen crosses the full width while the lower one moves only 0.3 of it. With w =
    // 375 and t = 0.5, a push has the new screen at 187 and the old one at -56; a pop starts the
    // uncovered screen at -112 and brings it to 0.
    connect(animation, &QVariantAnimation::valueChanged, this, [fromGuard, toGuard, forward, w](const QVariant &v) {
        const qreal t = v.toReal();
        if (forward) {
            if (toGuard)
                toGuard->move(int((1.0 - t) * w), toGuard->y());
            if (fromGuard)
                fromGuard->move(int(-0.3 * t * w), fromGuard->y());
        } else {
            if (fromGuard)
                fromGuard->move(int(t * w), fromGuard->y());
            if (toGuard)
                toGuard->move(int(-0.3 * (1.0 - t) * w), toGuard->y());
        }
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        if (m_animation == animation)
            finishTransition();
    });
    m_animation = animation;
    // It was placed at 0 above; it has to wait beyond the right edge before the first step.
    if (forward)
        to->move(w, to->y());
    animation->start();
}

void NavigationController::pushViewController(ViewController *controller, bool animated)
{
    ORBIT_CHECK(controller && !m_stack.contains(controller), return);
    // Done before the top is read, so that `from` is the screen left after the earlier change is
    // complete.
    finishTransition();
    auto *from = topViewController();
    m_stack.append(controller);
    adopt(controller);
    transition(from, controller, true, animated, {});
}

ViewController *NavigationController::popViewController(bool animated)
{
    // The root is never popped.
    if (m_stack.size() < 2)
        return nullptr;
    const auto popped = popToViewController(m_stack.at(m_stack.size() - 2), animated);
    return popped.isEmpty() ? nullptr : popped.last();
}

QList<ViewController *> NavigationController::popToViewController(ViewController *controller, bool animated)
{
    const int index = m_stack.indexOf(controller);
    ORBIT_CHECK(index >= 0, return {});
    // Already on top: nothing changes, and a running slide goes on.
    if (index == m_stack.size() - 1)
        return {};
    finishTransition();
    auto *from = topViewController();
    // With screens A, B, C, D and B as the target, index is 1: C and D are removed, and A and B
    // stay. C is hidden at once, and D, the old top, is left visible for the slide.
    const auto removed = m_stack.mid(index + 1);
    m_stack = m_stack.mid(0, index + 1);
    for (auto *gone : removed) {
        if (gone != from)
            gone->hide();
    }
    transition(from, controller, false, animated, removed);
    return removed;
}

QList<ViewController *> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.isEmpty())
        return {};
    return popToViewController(m_stack.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController *> &controllers, bool animated)
{
    finishTransition();
    auto *from = topViewController();
    QList<ViewController *> removed;
    for (auto *old : std::as_const(m_stack)) {
        if (!controllers.contains(old)) {
            removed.append(old);
            if (old != from)
                old->hide();
        }
    }
    m_stack.clear();
    for (auto *controller : controllers) {
        // Nulls and repeats are skipped, so a screen is in the stack at most once, at its first
        // place in the list.
        if (!controller || m_stack.contains(controller))
            continue;
        m_stack.append(controller);
        adopt(controller);
        if (controller != controllers.last())
            controller->hide();
    }
    auto *to = topViewController();
    transition(from, to, !removed.contains(to), animated, removed);
}

bool NavigationController::shouldAutorotate() const
{
    auto *top = topViewController();
    // An empty stack has no screen to ask and falls back on the base class.
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

int NavigationController::supportedInterfaceOrientations() const
{
    auto *top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

} // namespace platform
