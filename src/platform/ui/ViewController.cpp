/*
 * Runs a screen's life: its view loads once, it steps through appearing and disappearing, and it
 * can put another screen over the window and take it away again. Containers drive the steps by a
 * begin call and a later end call, and each passes on to the children the screen names. Presenting
 * links two screens through m_presented and m_presenting, with the outermost container standing
 * for everything inside it, and dismissing follows those links back. Both finish in a closure that
 * runs at once or when the slide ends.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/MemoryUse.h"
#include "platform/ui/AppearanceEvent.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ScreenFocus.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace platform {

namespace {

constexpr int kPresentMs = 300;

// Keeps a presented screen covering its host when the host is resized
// (rotation of the phone window).
class CoverHost final : public QObject
{
public:
    // The cover is the parent, so the filter goes away with the presented screen and not with the
    // host.
    CoverHost(QWidget *cover, QWidget *host)
        : QObject(cover)
        , m_cover(cover)
    {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A cover away from the top is sliding, and setGeometry() would make it jump to its final
        // place.
        if (event->type() == QEvent::Resize && m_cover && m_cover->y() == 0)
            m_cover->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> m_cover;
};

// The widget is both the animation's parent and the context of the connections, so if it is
// deleted in mid-slide the animation goes too and `done` never runs.
void slide(QWidget *widget, int fromY, int toY, std::function<void()> done)
{
    auto *animation = new QVariantAnimation(widget);
    animation->setStartValue(fromY);
    animation->setEndValue(toY);
    animation->setDuration(kPresentMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [widget](const QVariant &value) { widget->move(0, value.toInt()); });
    QObject::connect(animation, &QVariantAnimation::finished, widget, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// sendEvent() delivers before it returns, so the event can live on the stack and listeners hear of
// the step before the caller goes on.
void tellStep(ViewController *screen, AppearanceEvent::Step step, bool animated)
{
    AppearanceEvent event(step, animated);
    QCoreApplication::sendEvent(screen, &event);
}

} // namespace

ViewController::ViewController(QWidget *parent)
    : QWidget(parent)
{
    // Without this attribute a QWidget subclass doesn't paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    // Opaque by default, so a screen sliding in covers the one below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

ViewController::~ViewController()
{
    // The presented screen is a child of the host window, so it would not go with this one by Qt's
    // ownership unless this screen is that window. If it is already gone the pointer is null.
    if (m_presented)
        delete m_presented.data();
    // What a closed screen held (pictures, players, rows) goes back to the system.
    MemoryUse::releaseFreedSoon();
}

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Set before the hook runs, so a viewDidLoad() that calls view() doesn't start loading again.
    m_viewLoaded = true;
    viewDidLoad();
    // Qt shows a widget's children with it only when it is shown: parts built
    // while this view is already on screen would stay hidden. Those hidden on
    // purpose keep their state.
    if (isVisible()) {
        for (auto *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // The attribute marks children on which show or hide was called explicitly; windows of
            // their own are left alone too.
            if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
}

QWidget *ViewController::view()
{
    loadViewIfNeeded();
    return this;
}

void ViewController::setTitle(const QString &title)
{
    m_title = title;
    navigationItem()->setTitle(title);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(this);
    return m_navigationItem;
}

TabBarItem *ViewController::tabBarItem()
{
    // The item takes the title as it stands at the first call; setTitle() later reaches only the
    // navigation item.
    if (!m_tabBarItem)
        m_tabBarItem = new TabBarItem(m_title, {}, {}, this);
    return m_tabBarItem;
}

void ViewController::setTabBarItem(TabBarItem *item)
{
    if (item == m_tabBarItem)
        return;
    // Only an item this screen still owns is deleted, and not until control is back in the event
    // loop, so code now running in it can finish.
    if (m_tabBarItem && m_tabBarItem->parent() == this)
        m_tabBarItem->deleteLater();
    m_tabBarItem = item;
    if (item)
        item->setParent(this);
}

NavigationController *ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller never finds itself, only one
    // that holds it.
    for (auto *p = m_parentController.data(); p; p = p->m_parentController) {
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    }
    return nullptr;
}

TabBarController *ViewController::tabBarController() const
{
    for (auto *p = m_parentController.data(); p; p = p->m_parentController) {
        if (auto *tabs = qobject_cast<TabBarController *>(p))
            return tabs;
    }
    return nullptr;
}

ViewController *ViewController::presentingViewController() const
{
    if (m_presenting)
        return m_presenting;
    // Presentation links are made on the outermost container, so a screen inside one has to climb
    // to find its presenter.
    for (auto *p = m_parentController.data(); p; p = p->m_parentController) {
        if (p->m_presenting)
            return p->m_presenting;
    }
    return nullptr;
}

ViewController *ViewController::outermost()
{
    auto *top = this;
    while (top->m_parentController)
        top = top->m_parentController;
    return top;
}

void ViewController::setLayoutGuides(int top, int bottom)
{
    // Unchanged heights stop here, which spares the screen a needless layout.
    if (top == m_topGuide && bottom == m_bottomGuide)
        return;
    m_topGuide = top;
    m_bottomGuide = bottom;
    viewLayoutGuidesChanged();
    // A bar that hides or shows moves no frame, so Qt sends no resize; the
    // many screens that lay out from contentRect() on resize lay out again
    // here, or a hidden tab bar would stay a blank strip at their bottom.
    if (m_viewLoaded) {
        QResizeEvent event(size(), size());
        resizeEvent(&event);
    }
}

// Only a change of direction counts: two begin calls for appearing give one viewWillAppear(). A
// transition may turn round halfway, since Appearing may go straight to Disappearing. On a
// repeated call the children aren't told either.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    if (isAppearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        // Loading comes first, so that viewWillAppear() finds the parts viewDidLoad() made.
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
        tellStep(this, AppearanceEvent::Step::WillAppear, animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
        tellStep(this, AppearanceEvent::Step::WillDisappear, animated);
    }
    for (auto *child : childViewControllersForAppearance())
        child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // The end call carries no flag of its own, so the one from the begin call is used.
    const bool animated = m_appearanceAnimated;
    if (m_appearance == Appearance::Appearing) {
        // The state changes before the hook, so code in viewDidAppear() that asks appearance()
        // gets the final answer.
        m_appearance = Appearance::Appeared;
        viewDidAppear(animated);
        tellStep(this, AppearanceEvent::Step::DidAppear, animated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(animated);
        tellStep(this, AppearanceEvent::Step::DidDisappear, animated);
    } else {
        // With no transition under way there is nothing to end, here or in the children.
        return;
    }
    for (auto *child : childViewControllersForAppearance())
        child->endAppearanceTransition();
}

void ViewController::presentViewController(ViewController *controller, bool animated,
                                           std::function<void()> completion)
{
    // m_presenting holds a single link, so a screen already presented must not be presented a
    // second time.
    ORBIT_CHECK(controller && controller != this && !controller->m_presenting, return);
    auto *presenter = outermost();
    // Goes to the front of the chain: if A has presented B and A now presents C, the presenter is
    // B and the chain becomes A, B, C.
    while (presenter->m_presented)
        presenter = presenter->m_presented;
    QWidget *host = presenter->window();
    // If the presenter is the window itself, the new screen becomes its child, and hiding the
    // presenter would hide both.
    const bool presenterIsHost = host == presenter;

    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    // setParent() hides a widget, hence the show() further down. The geometry is set before
    // loading, so viewDidLoad() already sees the full size.
    controller->setParent(host);
    controller->setGeometry(host->rect());
    new CoverHost(controller, host);
    controller->loadViewIfNeeded();

    const bool onScreen = presenter->m_appearance == Appearance::Appeared
        || presenter->m_appearance == Appearance::Appearing;
    // Over full screen, the presenter stays on view and so stays appeared.
    const bool over = controller->m_modalPresentationStyle == ModalPresentationStyle::OverFullScreen;
    // A presenter that isn't on view gets no appearance steps, and neither does the new screen;
    // the slide is skipped as well.
    if (onScreen) {
        if (!over)
            presenter->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    controller->show();
    controller->raise();
    takeFocus(controller);
    // raise() has just put the screen above its siblings in the host, so the overlays have to be
    // raised after it.
    overlay::raiseAll(host);

    QPointer<ViewController> presenterGuard(presenter);
    QPointer<ViewController> controllerGuard(controller);
    auto finish = [presenterGuard, controllerGuard, presenterIsHost, onScreen, over,
                   completion = std::move(completion)] {
        // The slide takes time, and either screen may be deleted meanwhile; then nothing is left
        // to finish, and the completion doesn't run.
        if (!presenterGuard || !controllerGuard)
            return;
        if (onScreen) {
            if (!over)
                presenterGuard->endAppearanceTransition();
            controllerGuard->endAppearanceTransition();
        }
        // A screen dismissed while it slid in has already given its
        // presenter back: the presenter stays on view.
        if (!over && !presenterIsHost && controllerGuard->presentingViewController() == presenterGuard
            && presenterGuard->presentedViewController() == controllerGuard)
            presenterGuard->hide();
        if (completion)
            completion();
    };
    if (animated && onScreen) {
        // The screen goes below the window before the event loop can paint it in its final place.
        // In a 568 high host it then slides from 568 to 0.
        controller->move(0, host->height());
        slide(controller, host->height(), 0, std::move(finish));
    } else {
        finish();
    }
}

// What this screen presented itself goes first, then what its outermost container presented, and
// last the presentation that container is part of. With none of these it returns without running
// the completion.
void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    ViewController *presenter = nullptr;
    if (m_presented) {
        presenter = this;
    } else {
        auto *root = outermost();
        if (root->m_presented)
            presenter = root;
        else if (root->m_presenting)
            presenter = root->m_presenting;
    }
    if (!presenter)
        return;
    QPointer<ViewController> dismissed = presenter->m_presented;
    ViewController *top = dismissed;
    // In a chain A, B, C dismissed from A, C is the one in view: it gets the disappearing steps
    // and slides away, while B is the one dismissed.
    while (top->m_presented)
        top = top->m_presented;

    const bool onScreen = top->m_appearance == Appearance::Appeared
        || top->m_appearance == Appearance::Appearing;
    // A presenter that stayed on view behind the presentation never left.
    const bool presenterStayed = dismissed && dismissed->m_modalPresentationStyle == ModalPresentationStyle::OverFullScreen;
    if (onScreen) {
        top->beginAppearanceTransition(false, animated);
        if (!presenterStayed)
            presenter->beginAppearanceTransition(true, animated);
    }
    // The presenter may have been hidden once it was covered, and it must be visible behind the
    // screen that slides off.
    presenter->show();
    // Cutting the link now also tells the closure of a presentation still sliding in not to hide
    // the presenter.
    presenter->m_presented = nullptr;
    takeFocus(presenter, dismissed);

    QPointer<ViewController> presenterGuard(presenter);
    QPointer<ViewController> topGuard(top);
    auto finish = [presenterGuard, topGuard, dismissed, onScreen, presenterStayed,
                   completion = std::move(completion)] {
        if (onScreen) {
            if (topGuard)
                topGuard->endAppearanceTransition();
            if (presenterGuard && !presenterStayed)
                presenterGuard->endAppearanceTransition();
        }
        if (dismissed) {
            dismissed->m_presenting = nullptr;
            dismissed->hide();
            // Deletion waits because the call may come from the dismissed screen's own code, which
            // is still running when there is no slide.
            dismissed->deleteLater(); // deletes what it presented in turn
        }
        if (completion)
            completion();
    };
    if (animated && onScreen && top->parentWidget()) {
        // Moving down by the parent's full height takes the screen just past the bottom edge.
        slide(top, top->y(), top->parentWidget()->height(), std::move(finish));
    } else {
        finish();
    }
}

} // namespace platform
