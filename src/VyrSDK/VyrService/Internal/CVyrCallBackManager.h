#pragma once

#include "VyrSDK/VyrService/Internal/VyrPicture.h"
#include "VyrSDK/VyrService/Internal/VyrStreamParams.h"

#include <functional>

// How SDK threads report to the app. OnResult, OnImage and OnFinished run on
// the app's main thread through the runner the app installs, and the SDK
// thread waits until they have run; OnMessage runs on the SDK thread that
// delivers it. The app owns these objects; the SDK keeps pointers.
class CVyrCallBackManager final
{
public:
    // Runs `fn` on the app's main thread and returns once it has run (or
    // has been dropped because the app is shutting down).
    using MainThreadRunner = std::function<void(const std::function<void()> &fn)>;

    std::function<void(int code)> onResult;
    std::function<void(const VyrStreamParams &params, int code)> onMessage;
    std::function<void(const VyrPicture &picture)> onImage;
    std::function<void()> onFinished;

    void OnResult(int code) const;
    void OnMessage(int code) const;
    void OnImage(const VyrPicture &picture) const;
    void OnFinished() const;

    // Without a runner, deliveries run directly on the SDK thread.
    static void SetMainThreadRunner(MainThreadRunner runner);
    static void RunOnMain(const std::function<void()> &fn);
};
