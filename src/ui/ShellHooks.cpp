/*
 * Keeps the functions that the shell and the features lend each other in one static struct and
 * forwards calls to them. Each install function fills one group; the free functions look their
 * hook up at the time of the call, so installing later takes effect for later calls. Where a hook
 * is empty, the call falls back to doing nothing, to zero, or to a substitute such as the key
 * window.
 */
#include "ui/ShellHooks.h"

#include "platform/ui/PhoneWindow.h"

namespace ShellHooks {

namespace {

// Every hook in one place, each set by its one installer.
struct Hooks
{
    Delegate delegate;
    InformCounters counters;
    CameraCloud camera;
    ChatwellServices chat;
    VideoCache videoCache;
};

Hooks &hooks()
{
    static Hooks installed;
    return installed;
}

// For hooks without an answer only, as a result would be dropped; the counting functions test
// their hooks themselves to supply a zero.
template<typename Hook, typename... Arguments>
void callIfSet(const Hook &hook, Arguments &&...arguments)
{
    if (hook)
        hook(std::forward<Arguments>(arguments)...);
}

} // namespace

void installDelegate(Delegate installed)
{
    // Replaces the whole group: a member left empty in the new struct also drops the hook set
    // there before. The other install functions work alike.
    hooks().delegate = std::move(installed);
}

platform::PhoneWindow *window()
{
    // The key window serves in two cases: no hook is installed, or the hook answers null.
    if (const auto &hook = hooks().delegate.window) {
        if (auto *target = hook())
            return target;
    }
    return platform::PhoneWindow::keyWindow();
}

void showMainTabBar()
{
    callIfSet(hooks().delegate.showMainTabBar);
}

void setIsLogout(bool value)
{
    callIfSet(hooks().delegate.setIsLogout, value);
}

void logoutService()
{
    callIfSet(hooks().delegate.logoutService);
}

void fetchLaunchAdvert()
{
    callIfSet(hooks().delegate.fetchLaunchAdvert);
}

void checkVersion()
{
    callIfSet(hooks().delegate.checkVersion);
}

void installInformCounters(InformCounters installed)
{
    hooks().counters = std::move(installed);
}

void setInformNumWith(const QString &type)
{
    callIfSet(hooks().counters.add, type);
}

qint64 getInformNumWith(const QString &type)
{
    return hooks().counters.count ? hooks().counters.count(type) : 0;
}

void resetInformNumWith(const QString &type)
{
    callIfSet(hooks().counters.reset, type);
}

qint64 getAllInformNum()
{
    return hooks().counters.total ? hooks().counters.total() : 0;
}

void installCameraCloud(CameraCloud installed)
{
    hooks().camera = std::move(installed);
}

void loginCameraCloud(const QString &account, const QString &password, std::function<void()> success,
                      std::function<void(const platform::Error &)> failure)
{
    // With a hook, both callbacks are handed over to it. Without one, `success` runs before this
    // function returns and `failure` is dropped.
    if (hooks().camera.login)
        hooks().camera.login(account, password, std::move(success), std::move(failure));
    else if (success)
        success();
}

void logoutCameraCloud()
{
    callIfSet(hooks().camera.logout);
}

void installChatwellServices(ChatwellServices installed)
{
    hooks().chat = std::move(installed);
}

// The reference is to the live struct, so a later install shows through it. Members may be empty;
// test each before calling it, since calling an empty std::function throws.
const ChatwellServices &chatwellServices()
{
    return hooks().chat;
}

void installVideoCache(VideoCache installed)
{
    hooks().videoCache = std::move(installed);
}

int getNumOfFileInVideoCache()
{
    const auto &count = hooks().videoCache.getNumOfFileInCachePath;
    return count ? count() : 0;
}

void deleteVideoCache()
{
    if (const auto &clear = hooks().videoCache.deleteVideoCache)
        clear();
}

} // namespace ShellHooks
