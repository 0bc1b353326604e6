/*
 * Connects the account screens to the shell by name, giving the registry a factory that builds a
 * new screen on each call. It also routes the completion of the shell's own sign-in into the login
 * screen's completeLogin. Resources are initialised before anything is registered, so they are in
 * place by the time a factory runs.
 */
#include "account/AccountScreens.h"

#include "account/LQCreatePswViewController.h"
#include "account/LQForgetViewController.h"
#include "account/LQLoginWithCheckCodeVC.h"
#include "account/LQNewLoginViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/SuggestionViewController.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShellSignIn.h"


// Must stay outside any namespace, an anonymous one included, because Q_INIT_RESOURCE declares a
// global symbol and does not work inside one.
static void initAccountResources()
{
    // The resources live in a static library: the linker keeps them only when asked.
    Q_INIT_RESOURCE(account);
}

void installAccountSignIn()
{
    ShellSignIn::setInteractiveCompletion([](const QString &phone, const QString &password, const QJsonObject &reply) {
        // A static call: no login screen is created here, and the last argument is null.
        LQNewLoginViewController::completeLogin(phone, password, reply, nullptr);
    });
}

void registerAccountScreens()
{
    initAccountResources();
    ScreenRegistry::registerScreen(QStringLiteral("LQNewLoginViewController"),
                                   [](const QVariantMap &) { return new LQNewLoginViewController; });
    installAccountSignIn();
    ScreenRegistry::registerScreen(QStringLiteral("LQCreatePswViewController"),
                                   [](const QVariantMap &) { return new LQCreatePswViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("SuggestionViewController"),
                                   [](const QVariantMap &) { return new SuggestionViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQForgetViewController"),
                                   [](const QVariantMap &) { return new LQForgetViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQNewRegisterViewController"),
                                   [](const QVariantMap &) { return new LQNewRegisterViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQLoginWithCheckCodeVC"), [](const QVariantMap &arguments) {
        auto *screen = new LQLoginWithCheckCodeVC;
        // Without a "userName" argument, value() gives an invalid variant and the screen receives
        // an empty name.
        screen->setUserName(arguments.value(QStringLiteral("userName")).toString());
        return screen;
    });
}
