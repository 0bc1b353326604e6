#pragma once

#include "VyrSDK/VyrService/Internal/CStateThread.h"
#include "VyrSDK/VyrService/Internal/VyrNetTreeSXT.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CVYRH264Decode;
class CVyrCallBackManager;
class CVyrQueueData;
class CVyrVideoReceiver;
class NSGetServerByHttp;
struct VyrTipRecord;

// The SDK's login and playback singleton.
class CVyrPlayManager final
{
public:
    [[nodiscard]] static CVyrPlayManager &Instance();
    ~CVyrPlayManager();

    // Login (discovery -> StartLogin -> login thread -> heartbeat).
    void Discover(const CVyrCallBackManager *callback);
    void StartLogin(const CVyrCallBackManager *callback);
    void Logout();
    void CheckReconnect();
    [[nodiscard]] bool IsLoggedIn() const { return m_loggedIn; }

    // Playback. A start while playing is ignored; a start while a stop is
    // under way is kept and runs as soon as that stop has finished. StopPlay
    // answers whether a stop is under way (and so whether `OnFinished` will come).
    void StartPlay(const VyrNetTreeSXT &camera, bool isHistory, const CVyrCallBackManager *callback);
    bool StopPlay(const CVyrCallBackManager *callback);
    [[nodiscard]] bool IsPlaying();

    // Pushed tip notices go to this callback when one is set.
    static void SetNoticeCallback(std::function<void(const VyrTipRecord &)> callback);
    static void DeliverNotice(const VyrTipRecord &record);

private:
    CVyrPlayManager();

    struct PlayRequest
    {
        VyrNetTreeSXT camera;
        bool isHistory = false;
        const CVyrCallBackManager *callback = nullptr;
    };

    void ThreadLogin();
    void ThreadHeartbeat();
    void StartPlayLocked(const PlayRequest &request);
    void ThreadPlay();
    void RequestPlay();
    void StopWorker();
    void ThreadStopPlay();
    [[nodiscard]] std::string BuildPlayRequest() const;

    // login
    std::mutex m_loginMutex;
    CStateThread m_loginThread;
    bool m_loginBusy = false;
    const CVyrCallBackManager *m_loginCallback = nullptr;
    std::unique_ptr<NSGetServerByHttp> m_discovery;
    std::atomic<bool> m_loggedIn {false};
    // keep-alive
    std::thread m_heartbeatThread;
    std::atomic<bool> m_quit {false};
    // play
    std::mutex m_playMutex;
    bool m_playing = false;
    bool m_stopping = false;
    std::optional<PlayRequest> m_pendingStart;
    PlayRequest m_current;
    const CVyrCallBackManager *m_stopCallback = nullptr;
    CStateThread m_playThread;
    std::unique_ptr<CVyrQueueData> m_queue;
    std::unique_ptr<CVyrVideoReceiver> m_receiver;
    std::unique_ptr<CVYRH264Decode> m_decoder;
    std::atomic<int> m_frameRate {0};
    // The stop thread waits for requests instead of being started anew, so
    // asking for a stop never has to wait for an earlier stop's thread.
    std::thread m_stopThread;
    std::condition_variable m_stopWake;
    bool m_stopRequested = false;
};
