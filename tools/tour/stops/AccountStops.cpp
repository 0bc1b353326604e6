// Stops of the account screens: signed out from the sign-in screen, signed in
// from the "me" tab's stack.
#include "AppTour.h"

#include "account/LQCreatePswViewController.h"
#include "account/LQForgetTwoViewController.h"
#include "account/LQForgetViewController.h"
#include "account/LQLoginWithCheckCodeVC.h"
#include "account/LQNewLoginViewController.h"
#include "account/LQNewRegisterFourViewController.h"
#include "account/LQNewRegisterThreeViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/LQNewRegistertwoViewController.h"
#include "account/LoginShell.h"
#include "account/SuggestionViewController.h"
#include "app/AppDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/LQNavigationController.h"

#include <QLineEdit>

namespace {

// Swaps the root of the sign-in window. Without such a window nothing happens, and the stop goes
// on with whatever is showing.
void showSignedOut(platform::ViewController *root)
{
    if (auto *window = LoginShell::window())
        window->setRootViewController(root);
}

// The registration stack as far as `depth` (1 to 4) for `role`.
platform::NavigationController *registrationStack(int depth, const QString &role)
{
    auto *step1 = new LQNewRegisterViewController;
    auto *navigation = new LQNavigationController(step1);
    // The stack becomes the window's root before the later steps are pushed, so those pushes act
    // on a stack already in place.
    showSignedOut(navigation);
    // The depth checks add up rather than exclude each other: depth 3 passes this one and the
    // next, giving steps 1, 2 and 3 in order, with the earlier screens beneath as after a real
    // walk through. At depth 1 the role is not used.
    if (depth >= 2) {
        auto *step2 = new LQNewRegistertwoViewController;
        step2->setRoleType(role);
        navigation->pushViewController(step2, false);
    }
    if (depth >= 3) {
        auto *step3 = new LQNewRegisterThreeViewController;
        step3->setRoleType(role);
        step3->setPhone(QStringLiteral("13912340001"));
        navigation->pushViewController(step3, false);
    }
    if (depth >= 4) {
        auto *step4 = new LQNewRegisterFourViewController;
        step4->setRoleType(role);
        navigation->pushViewController(step4, false);
    }
    // For depths 1 to 4 the top controller is the step of that number. The callers' static_casts
    // rely on this, so a change to the pushes above must keep it.
    return navigation;
}

void pushOnFront(platform::ViewController *screen)
{
    // The delegate is tested before its stack is asked for, and the stack before the push; if
    // either is null the screen is not pushed.
    if (auto *navigation = AppDelegate::shared() ? AppDelegate::shared()->selectedNavViewController() : nullptr)
        navigation->pushViewController(screen, false);
}

// Fills in only these four fields; whatever else a Stop has keeps its default. An empty account
// marks a stop pictured signed out.
void add(const QString &name, const QString &account, int order, std::function<void()> go)
{
    AppTour::Stop stop;
    stop.name = name;
    stop.account = account;
    stop.order = order;
    stop.go = std::move(go);
    AppTour::addStop(std::move(stop));
}

// The constant exists for its initialiser, which adds the stops during static initialisation,
// ordinarily before main. C++ leaves the order between source files open, so the explicit order
// numbers, not the order of registration, have to place the stops. The inner lambdas only run when
// a stop is visited.
const bool registered = [] {
    add(QStringLiteral("account-login"), {}, 100, [] {
        showSignedOut(new LQNewLoginViewController);
    });
    add(QStringLiteral("account-login-check"), {}, 101, [] {
        auto *login = new LQNewLoginViewController;
        // The sign-in screen is made root first, so that it is in the window when it presents the
        // check-code screen.
        showSignedOut(login);
        auto *check = new LQLoginWithCheckCodeVC;
        check->setUserName(AppTour::kTeacher);
        login->presentViewController(new LQNavigationController(check), false);
    });
    add(QStringLiteral("account-forget-1"), {}, 102, [] {
        showSignedOut(new LQNavigationController(new LQForgetViewController));
    });
    add(QStringLiteral("account-forget-2"), {}, 103, [] {
        auto *navigation = new LQNavigationController(new LQForgetViewController);
        showSignedOut(navigation);
        navigation->pushViewController(new LQForgetTwoViewController, false);
    });
    add(QStringLiteral("account-register-1"), {}, 104, [] {
        auto *navigation = registrationStack(1, {});
        // The cast holds because a stack of depth 1 has the first step on top. Calling the tap
        // handler directly makes the choice without a mouse event.
        static_cast<LQNewRegisterViewController *>(navigation->topViewController())->teacherTap();
    });
    add(QStringLiteral("account-register-2-director"), {}, 105, [] {
        registrationStack(2, LQNewRegisterViewController::kDirectorRole);
    });
    add(QStringLiteral("account-register-3-teacher"), {}, 106, [] {
        auto *navigation = registrationStack(3, LQNewRegisterViewController::kTeacherRole);
        auto *step3 = static_cast<LQNewRegisterThreeViewController *>(navigation->topViewController());
        step3->nameTextField()->setText(QStringLiteral("王老师"));
        step3->pickerViewDidSelectRow(2, 0);
        // Focus comes last, after the name and the picker, so that it ends on the address field.
        step3->addressTextField()->setFocus();
    });
    add(QStringLiteral("account-register-4-director"), {}, 107, [] {
        registrationStack(4, LQNewRegisterViewController::kDirectorRole);
    });
    add(QStringLiteral("account-register-result"), {}, 108, [] {
        // The same stack as the stop before, with the result dialog called up directly with fixed
        // texts, so the form need not be filled in and sent.
        auto *navigation = registrationStack(4, LQNewRegisterViewController::kDirectorRole);
        static_cast<LQNewRegisterFourViewController *>(navigation->topViewController())
            ->showResultDialog(QStringLiteral("xingxing"), QStringLiteral("backoffice1"));
    });
    // From here on the stops have an account and go through pushOnFront, since they belong on the
    // signed-in app's selected stack, not in the sign-in window.
    add(QStringLiteral("account-change-password"), AppTour::kTeacher, 110, [] {
        pushOnFront(new LQCreatePswViewController);
    });
    add(QStringLiteral("account-feedback"), AppTour::kTeacher, 111, [] {
        pushOnFront(new SuggestionViewController);
    });
    return true;
}();

} // namespace
