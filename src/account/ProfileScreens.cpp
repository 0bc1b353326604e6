/*
 * Registers a factory under a screen name for each of six account screens, so that other code can
 * open them by name without including their headers. Each factory makes a new screen on every
 * call. Five of them ignore the arguments; the person card is the one that is configured from
 * them. This has to run before any of these names is asked for.
 */
#include "account/ProfileScreens.h"

#include "account/LQBindingCardViewController.h"
#include "account/LQEditorSelfInfoViewController.h"
#include "account/LQJoinViewController.h"
#include "account/LQPersonalInfoViewController.h"
#include "account/LQSettingViewController.h"
#include "account/ProfileViewController.h"
#include "ui/ScreenRegistry.h"

void registerProfileScreens()
{
    ScreenRegistry::registerScreen(QStringLiteral("ProfileViewController"),
                                   [](const QVariantMap &) { return new ProfileViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQSettingViewController"),
                                   [](const QVariantMap &) { return new LQSettingViewController; });
    // No delegate is set on this path, unlike when ProfileViewController opens the card screen
    // itself.
    ScreenRegistry::registerScreen(QStringLiteral("LQBindingCardViewController"),
                                   [](const QVariantMap &) { return new LQBindingCardViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQEditorSelfInfoViewController"),
                                   [](const QVariantMap &) { return new LQEditorSelfInfoViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQJoinViewController"),
                                   [](const QVariantMap &) { return new LQJoinViewController; });
    // Arguments: "userId", "isTeacher", and the opener's "nick" for the person.
    ScreenRegistry::registerScreen(QStringLiteral("LQPersonalInfoViewController"), [](const QVariantMap &arguments) {
        // The card reads these values when its view loads, so they are set before it is returned.
        // A missing argument turns into 0, false or an empty string through the QVariant
        // conversions.
        auto *card = new LQPersonalInfoViewController;
        card->setUserId(arguments.value(QStringLiteral("userId")).toLongLong());
        card->setIsTeacher(arguments.value(QStringLiteral("isTeacher")).toBool());
        card->setFriendNick(arguments.value(QStringLiteral("nick")).toString());
        return card;
    });
}
