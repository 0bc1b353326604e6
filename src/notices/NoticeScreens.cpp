/*
 * Gives the screen registry a maker function for each notice screen and the shell its
 * unread-counter functions. A maker runs when its name is asked for and builds the screen from a
 * map of arguments. Registration has to come before the first lookup of these names.
 */
#include "notices/NoticeScreens.h"

#include "ui/ScreenRegistry.h"
#include "notices/ClassNoticeViewController.h"
#include "notices/LQGradeNoticeTViewController.h"
#include "notices/LQGetInformNum.h"
#include "notices/LQGradeNoticeViewController.h"
#include "notices/LQInformDetailViewController.h"
#include "notices/LQInformViewController.h"
#include "notices/LQSchoolMasterOrderViewController.h"
#include "notices/LQSchoolNoticeViewController.h"
#include "ui/ShellHooks.h"

#include <QtGlobal>

namespace {

// Works for screens that derive from platform::ViewController and have setIsDismiss. A missing
// "isDismiss" reads as false, and each call makes a new screen.
template<typename Screen>
platform::ViewController *withDismiss(const QVariantMap &arguments)
{
    auto *screen = new Screen;
    screen->setIsDismiss(arguments.value(QStringLiteral("isDismiss")).toBool());
    return screen;
}

} // namespace

void registerNoticeScreens()
{
    // Qt resources linked in from a static library are not registered by themselves, and this
    // macro does it. It must be used outside any namespace, which is why this function is a global
    // one.
    Q_INIT_RESOURCE(notices);
    // The home grid's class-notice tile opens the initial screen of "GradeNotice": the full list.
    ScreenRegistry::registerScreen(QStringLiteral("GradeNotice"), withDismiss<LQGradeNoticeTViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("LQGradeNoticeTViewController"), withDismiss<LQGradeNoticeTViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("LQGradeNoticeViewController"), withDismiss<LQGradeNoticeViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("ClassNoticeViewController"), withDismiss<ClassNoticeViewController>);
    // This screen comes inside a container from its own maker and reads no arguments; the cast
    // makes the lambda return the base pointer, as the other makers do.
    ScreenRegistry::registerScreen(QStringLiteral("LQSchoolMasterOrderViewController"), [](const QVariantMap &) {
        return static_cast<platform::ViewController *>(LQSchoolMasterOrderViewController::makeContainer());
    });
    ScreenRegistry::registerScreen(QStringLiteral("LQInformViewController"), withDismiss<LQInformViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("LQSchoolNoticeViewController"), withDismiss<LQSchoolNoticeViewController>);
    ScreenRegistry::registerScreen(QStringLiteral("LQInformDetailViewController"), [](const QVariantMap &arguments) {
        // withDismiss returns the base type, so the cast goes back to the class it has just built.
        // The id is passed as text: a number 42 becomes "42", and a missing one an empty string.
        auto *screen = withDismiss<LQInformDetailViewController>(arguments);
        static_cast<LQInformDetailViewController *>(screen)->setNoticeId(
            arguments.value(QStringLiteral("noticeId")).toString());
        return screen;
    });
}

void installNoticeCounters()
{
    // Designated initialisers must follow the order in which the shell's struct declares its
    // fields.
    ShellHooks::installInformCounters({
        .add = &LQGetInformNum::setInformNumWith,
        .count = &LQGetInformNum::getInformNumWith,
        .reset = &LQGetInformNum::resetInformNumWith,
        .total = &LQGetInformNum::getAllInformNum,
    });
}
