/*
 * Runs login, keep-alive and live or history playback on four threads, which meet in flags guarded
 * by a login mutex, a play mutex and two atomics. A login asks the control link for the node tree,
 * hands its socket to the dispatcher and starts the heartbeat, which also reconnects a lost link.
 * A play starts the decoder, then connects the receiver to the relay; both work on one frame
 * queue. Stops run on a worker of their own, which winds a play down and then launches a start
 * that was kept meanwhile. Callbacks are raw pointers, so their owners must keep them alive until
 * the last call.
 */
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"

#include "VyrSDK/VyrService/Internal/CClientList.h"
#include "VyrSDK/VyrService/Internal/CReceiveDispatcher.h"
#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"
#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrControlLink.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/CVyrVideoReceiver.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/NSGetServerByHttp.h"
#include "VyrSDK/VyrService/Internal/SocketReceive.h"
#include "VyrSDK/VyrService/Internal/VyrJson.h"
#include "VyrSDK/VyrService/Internal/VyrLinkDefaults.h"
#include "VyrSDK/VyrService/Internal/VyrRuntime.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"
#include "VyrSDK/VyrService/Internal/VyrSendFrame.h"
#include "VyrSDK/VyrService/Internal/VyrTipRecord.h"
#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

namespace {

std::mutex &noticeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const VyrTipRecord &)> &noticeStore()
{
    static std::function<void(const VyrTipRecord &)> callback;
    return callback;
}

// Gives an empty string when Build refuses the JSON. The result holds raw frame bytes, so use its
// size() and never treat it as zero-terminated text.
std::string framed(const std::string &json)
{
    VyrSendFrame frame;
    if (!frame.Build(0, json.data(), int(json.size())))
        return {};
    return std::string(reinterpret_cast<const char *>(frame.Data()), size_t(frame.Length()));
}

} // namespace

CVyrPlayManager &CVyrPlayManager::Instance()
{
    static CVyrPlayManager manager;
    return manager;
}

CVyrPlayManager::CVyrPlayManager()
{
    // Built first so that they outlive this manager's threads at exit.
    (void)Global::Instance();
    (void)VyrLinkDefaults::Instance();
    (void)CVyrControlLink::Instance();
    (void)CClientList::Instance();
    CReceiveDispatcher::Instance().Start();
    m_loginThread.Create([this] { ThreadLogin(); });
    m_playThread.Create([this] { ThreadPlay(); });
    // Unlike the login and play threads, this one lives as long as the manager and sleeps in
    // StopWorker between stops.
    m_stopThread = std::thread([this] { StopWorker(); });
}

CVyrPlayManager::~CVyrPlayManager()
{
    m_quit = true;
    // The heartbeat uses a plain pointer to m_receiver, so it must have ended before the receiver
    // goes.
    if (m_heartbeatThread.joinable())
        m_heartbeatThread.join();
    {
        // m_quit is set without this mutex. Taking it here keeps the notify from falling between
        // StopWorker's test of m_quit and its sleep, where it would be lost and the join below
        // would hang.
        std::lock_guard lock(m_playMutex);
        m_stopWake.notify_all();
    }
    if (m_stopThread.joinable())
        m_stopThread.join();
    // Joined after the stop thread, because a stop that was still finishing may have launched a
    // kept start, and before the decoder and receiver are stopped, because the play thread starts
    // both.
    m_playThread.Join();
    if (m_decoder)
        m_decoder->Stop();
    if (m_receiver)
        m_receiver->Stop();
    m_loginThread.Join();
    m_discovery.reset();
}

void CVyrPlayManager::SetNoticeCallback(std::function<void(const VyrTipRecord &)> callback)
{
    std::lock_guard lock(noticeMutex());
    noticeStore() = std::move(callback);
}

void CVyrPlayManager::DeliverNotice(const VyrTipRecord &record)
{
    // The callback is copied and called without the lock, so it may itself call SetNoticeCallback.
    // In return, an old callback can still run shortly after it has been replaced.
    std::function<void(const VyrTipRecord &)> callback;
    {
        std::lock_guard lock(noticeMutex());
        callback = noticeStore();
    }
    if (callback)
        callback(record);
}

// ---- login and keep-alive

void CVyrPlayManager::Discover(const CVyrCallBackManager *callback)
{
    {
        std::lock_guard lock(m_loginMutex);
        if (!m_discovery)
            m_discovery = std::make_unique<NSGetServerByHttp>();
    }
    m_discovery->StartGetServerInfo(callback);
}

// A call during a running login is dropped: its callback is not stored and gets no result.
void CVyrPlayManager::StartLogin(const CVyrCallBackManager *callback)
{
    std::lock_guard lock(m_loginMutex);
    if (m_loginBusy)
        return;
    m_loginCallback = callback;
    Global::Instance().FreeNodeTree();
    m_loginBusy = true;
    m_loginThread.Start();
}

void CVyrPlayManager::ThreadLogin()
{
    // Keeps the heartbeat from starting a reconnect on the socket that this login is about to use.
    m_loggedIn = false;
    // This -1 is what the callback gets without a network. Otherwise it gets Login's result or, if
    // that was 0, GetNodeList's.
    int code = -1;
    if (VyrUtilities::IsConnectedToNetwork()) {
        std::string ip;
        int port = 0;
        {
            auto &global = Global::Instance();
            auto lock = global.Lock();
            ip = global.m_strServerIp;
            port = int(VyrLeadingInt(global.m_strServerPort));
        }
        auto &link = CVyrControlLink::Instance();
        link.SetServer(ip, port);
        code = link.Login();
        if (code == 0)
            code = link.GetNodeList();
        if (code == 0) {
            // The client is added before m_loggedIn turns true; the other way round, the heartbeat
            // could find no live client and drop the fresh connection. It also has to follow the
            // requests above, as synchronous exchanges read the socket themselves.
            CClientList::Instance().AddClient(new SocketReceive(link.Socket(), false));
            m_loggedIn = true;
            std::lock_guard lock(m_loginMutex);
            // The heartbeat thread outlives a logout, so a later login finds it joinable and
            // starts no second one.
            if (!m_heartbeatThread.joinable())
                m_heartbeatThread = std::thread([this] { ThreadHeartbeat(); });
        }
    }
    const CVyrCallBackManager *callback = nullptr;
    {
        std::lock_guard lock(m_loginMutex);
        // Clearing the flag and copying the callback under one lock means a StartLogin that
        // follows at once cannot swap the pointer reported below.
        m_loginBusy = false;
        callback = m_loginCallback;
    }
    if (callback)
        callback->OnResult(code);
}

void CVyrPlayManager::ThreadHeartbeat()
{
    uint32_t lastBeat = GetTickMs();
    uint32_t lastCheck = lastBeat;
    bool first = true;
    while (!m_quit) {
        const uint32_t now = GetTickMs();
        const uint32_t interval = uint32_t(VyrGetSettings().heartbeatIntervalMs);
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100
        // it gives 0x200, or 512 ms. The first pass beats without waiting.
        if (first || uint32_t(now - lastBeat) >= interval) {
            first = false;
            auto &link = CVyrControlLink::Instance();
            if (m_loggedIn && CClientList::Instance().FindLiveClient(link.Socket())) {
                const std::string beat = framed(CVyrControlLink::Envelope(1, 11, nullptr));
                link.SendRetry(reinterpret_cast<const uint8_t *>(beat.data()), int(beat.size()));
            }
            CVyrVideoReceiver *receiver = nullptr;
            {
                std::lock_guard lock(m_playMutex);
                // The pointer stays valid after the unlock, since the receiver is built once and
                // destroyed only with the manager.
                receiver = m_receiver.get();
            }
            if (receiver && receiver->IsRunning()) {
                const std::string beat = framed(CVyrControlLink::Envelope(0, 2, nullptr));
                receiver->Tcp().Send(beat.data(), int(beat.size()), nullptr, 0, 1);
                VyrLog("Send Tcp data heartbreak");
            }
            // Moved on even when neither beat was sent, so the next attempt comes a full interval
            // later.
            lastBeat = now;
        }
        if (uint32_t(now - lastCheck) > 999 && m_loggedIn) {
            CheckReconnect();
            lastCheck = now;
        }
        SleepMs(200);
    }
}

// Does nothing while the link's client is live. After a failed connect or login no client is
// added, so the heartbeat's next check, about a second later, begins again with a disconnect.
void CVyrPlayManager::CheckReconnect()
{
    auto &link = CVyrControlLink::Instance();
    if (CClientList::Instance().FindLiveClient(link.Socket()))
        return;
    link.Disconnect();
    if (!link.Connect())
        return;
    // Read again because Logout may have come while Connect was under way.
    if (m_loggedIn && link.Login() == 0)
        CClientList::Instance().AddClient(new SocketReceive(link.Socket(), false));
}

void CVyrPlayManager::Logout()
{
    // Cleared before the disconnect, or the heartbeat would take the closed link for a lost one
    // and reconnect. A running playback is not touched.
    m_loggedIn = false;
    CVyrControlLink::Instance().Disconnect();
    auto &global = Global::Instance();
    auto lock = global.Lock();
    // The password is only needed to log in; keep it no longer.
    global.m_strPassword.assign(global.m_strPassword.size(), '\0');
    global.m_strPassword.clear();
}

// ---- playback

bool CVyrPlayManager::IsPlaying()
{
    std::lock_guard lock(m_playMutex);
    return m_playing;
}

void CVyrPlayManager::StartPlay(const VyrNetTreeSXT &camera, bool isHistory, const CVyrCallBackManager *callback)
{
    std::lock_guard lock(m_playMutex);
    const PlayRequest request {camera, isHistory, callback};
    if (m_stopping) {
        // Only the latest start is kept; it replaces one stored earlier during the same stop.
        m_pendingStart = request;
        return;
    }
    if (m_playing)
        return;
    StartPlayLocked(request);
}

// The caller holds m_playMutex, and the previous play thread must have ended: that thread reads
// m_current without the lock, so it may not change during a play.
void CVyrPlayManager::StartPlayLocked(const PlayRequest &request)
{
    m_current = request;
    if (!m_queue) {
        m_queue = std::make_unique<CVyrQueueData>(300);
        m_receiver = std::make_unique<CVyrVideoReceiver>(m_queue.get(), &m_frameRate);
        m_decoder = std::make_unique<CVYRH264Decode>(m_queue.get(), &m_frameRate);
    }
    m_frameRate = 0;
    m_decoder->SetCallback(request.callback);
    m_receiver->SetCallback(request.callback);
    m_receiver->SetHistory(request.isHistory);
    m_playing = true;
    m_playThread.Start();
}

void CVyrPlayManager::ThreadPlay()
{
    VyrLog("start  decode.");
    // The decoder comes first so that it is ready when the receiver begins to fill the queue. If
    // it fails, m_playing stays true, and a StopPlay is needed before another start is accepted.
    if (!m_decoder->Start()) {
        // Without a decoder nothing can be shown: report it like a dead relay.
        if (m_current.callback)
            m_current.callback->OnMessage(-2);
        return;
    }
    RequestPlay();
}

std::string CVyrPlayManager::BuildPlayRequest() const
{
    Json::Value params(Json::objectValue);
    params["pwd"] = VyrGetSettings().relayPassword;
    if (m_current.isHistory) {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        params["sxtId"] = global.m_strHistoryCameraId;
    } else {
        params["sxtId"] = m_current.camera.cameraId;
    }
    return framed(CVyrControlLink::Envelope(1, 2, &params));
}

// Tries the known relay address three times, then asks the control server for the camera's current
// one and tries that three times: at most six connects before -2 is reported.
void CVyrPlayManager::RequestPlay()
{
    std::string host = m_current.camera.transpondIP;
    int port = int(m_current.camera.transpondPort);
    if (m_current.isHistory) {
        auto &global = Global::Instance();
        auto lock = global.Lock();
        host = global.m_strHistoryIp;
        port = global.m_nHistoryPort;
    }
    const std::string request = BuildPlayRequest();
    // ThreadStopPlay waits for this thread to end, so a stop is looked for before each try. A
    // connect already under way is not cut short.
    const auto stopAsked = [this] {
        std::lock_guard lock(m_playMutex);
        return m_stopping;
    };
    const auto tryThree = [&](const std::string &h, int p) {
        for (int i = 0; i < 3 && !stopAsked(); ++i) {
            if (!request.empty() && m_receiver->ConnectAndSend(h, p, request)) {
                m_receiver->Start();
                VyrLog("Start Receive from net:port =%d", p);
                return true;
            }
        }
        return false;
    };
    // Also leaves without a message when a stop was asked for, as OnFinished will report that.
    if (tryThree(host, port) || stopAsked())
        return;
    std::string freshHost;
    int freshPort = -1;
    if (CVyrControlLink::Instance().GetSxtInfoById(m_current.camera.cameraId, freshHost, freshPort) != 1) {
        if (m_current.callback)
            m_current.callback->OnMessage(-2);
        return;
    }
    if (tryThree(freshHost, freshPort) || stopAsked())
        return;
    if (m_current.callback)
        m_current.callback->OnMessage(-2);
}

bool CVyrPlayManager::StopPlay(const CVyrCallBackManager *callback)
{
    std::lock_guard lock(m_playMutex);
    if (m_stopping) {
        // A second stop takes over the callback, so only the latest caller hears OnFinished, and
        // it cancels a start kept since the first.
        m_stopCallback = callback;
        m_pendingStart.reset();
        return true;
    }
    if (!m_playing)
        return false;
    m_stopping = true;
    m_stopCallback = callback;
    // StopWorker consumes this flag as it wakes, while m_stopping stays set until the stop has
    // finished.
    m_stopRequested = true;
    m_stopWake.notify_all();
    return true;
}

void CVyrPlayManager::StopWorker()
{
    while (true) {
        {
            std::unique_lock lock(m_playMutex);
            m_stopWake.wait(lock, [this] { return m_quit || m_stopRequested; });
            // Quitting wins over a requested stop; the destructor then stops the decoder and
            // receiver itself.
            if (m_quit)
                return;
            m_stopRequested = false;
        }
        ThreadStopPlay();
    }
}

void CVyrPlayManager::ThreadStopPlay()
{
    VyrLog("CVyrPlayManager::ThreadStopPlay in .");
    // The play thread starts the decoder: only once it has ended can no
    // decode thread start behind this stop and run on a freed codec.
    m_playThread.Join();
    VyrLog("stop WaitThreadStop.");
    m_decoder->Stop();
    m_receiver->Stop();
    // Emptied only after both users have stopped, so that no frame of this play reaches the next.
    m_queue->Clear();
    SleepMs(VyrGetSettings().stopSettleMs);
    m_decoder->ReleaseH264();
    const CVyrCallBackManager *callback = nullptr;
    {
        std::lock_guard lock(m_playMutex);
        m_playing = false;
        m_stopping = false;
        callback = m_stopCallback;
        // Done under the same lock that clears the flags, so no other StartPlay can slip in ahead
        // of the kept one.
        if (m_pendingStart) {
            const PlayRequest next = *m_pendingStart;
            m_pendingStart.reset();
            StartPlayLocked(next);
        }
    }
    // Called without the lock, so the callback may call StartPlay or StopPlay. A kept start is
    // already running by then.
    if (callback)
        callback->OnFinished();
    VyrLog("stop Finish *************.");
}
