#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"

#include "VyrSDK/VyrService/Internal/Global.h"

#include <mutex>

namespace {

std::mutex &runnerMutex()
{
    static std::mutex mutex;
    return mutex;
}

CVyrCallBackManager::MainThreadRunner &runnerStore()
{
    static CVyrCallBackManager::MainThreadRunner runner;
    return runner;
}

VyrStreamParams currentParams()
{
    auto &global = Global::Instance();
    auto lock = global.Lock();
    return {global.m_nRate, global.m_nQp, global.m_nRecoder, global.m_strDis};
}

} // namespace

void CVyrCallBackManager::SetMainThreadRunner(MainThreadRunner runner)
{
    std::lock_guard lock(runnerMutex());
    runnerStore() = std::move(runner);
}

void CVyrCallBackManager::RunOnMain(const std::function<void()> &fn)
{
    MainThreadRunner runner;
    {
        std::lock_guard lock(runnerMutex());
        runner = runnerStore();
    }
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
    if (onImage)
        RunOnMain([this, &picture] { onImage(picture); });
}

void CVyrCallBackManager::OnFinished() const
{
    if (onFinished)
        RunOnMain([this] { onFinished(); });
}
