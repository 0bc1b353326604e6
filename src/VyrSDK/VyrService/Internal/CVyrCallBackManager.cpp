/*
 * Carries events from SDK threads to the callbacks the app has set, skipping those left empty.
 * Results, pictures and the end of a stream pass through RunOnMain, while messages are called
 * directly with a copy of the stream settings.
 */
#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"

#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrHook.h"


namespace {

VyrHook<CVyrCallBackManager::MainThreadRunner> &runnerHook()
{
    static VyrHook<CVyrCallBackManager::MainThreadRunner> hook;
    return hook;
}

// The values are copied under the global lock, which is gone on return, so the message callback
// runs without it.
VyrStreamParams currentParams()
{
    auto &global = Global::Instance();
    auto lock = global.Lock();
    return {global.m_nRate, global.m_nQp, global.m_nRecoder, global.m_strDis};
}

} // namespace

void CVyrCallBackManager::SetMainThreadRunner(MainThreadRunner runner)
{
    runnerHook().Set(std::move(runner));
}

void CVyrCallBackManager::RunOnMain(const std::function<void()> &fn)
{
    const MainThreadRunner runner = runnerHook().Get();
    if (runner)
        runner(fn);
    else
        fn();
}

void CVyrCallBackManager::OnResult(int code) const
{
    if (onResult)
        RunOnMain([this, code] { onResult(code); });
}

void CVyrCallBackManager::OnMessage(int code) const
{
    if (onMessage)
        onMessage(currentParams(), code);
}

void CVyrCallBackManager::OnImage(const VyrPicture &picture) const
{
    // Capturing the picture by reference works only because a runner returns after the function
    // has run or been dropped.
    if (onImage)
        RunOnMain([this, &picture] { onImage(picture); });
}

void CVyrCallBackManager::OnFinished() const
{
    if (onFinished)
        RunOnMain([this] { onFinished(); });
}
