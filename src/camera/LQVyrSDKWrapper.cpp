/*
 * Signs in to the camera SDK, plays one camera at a time and runs the SDK's queries, turning its
 * results into Qt types for the caller's blocks. The constructor wires three callback managers to
 * the handlers here, so login, play and stop go out as SDK calls and come back through those
 * handlers. Switching cameras is a chain: a stop request, its completion, then the next start.
 * Queries take another path, running on a pool thread and queuing their outcome to the main
 * thread. Play state belongs to the main thread, while the hand-off flags are shared between
 * threads under one mutex.
 */
#include "camera/LQVyrSDKWrapper.h"

#include "camera/NSImageParam.h"
#include "camera/TreeNode.h"
#include "platform/foundation/Dispatch.h"

#include "VyrSDK/VyrService/Internal/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/VyrSDK.h"
#include "VyrSDK/VyrService/Internal/VyrSDKSettings.h"
#include "VyrSDK/VyrService/Internal/VyrUtilities.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace {

// ---- the hand-off of SDK deliveries to the main thread

// One lock for every waiting SDK thread: deliveries run one at a time on
// the main thread anyway, and a single flag can release all waiters when the
// application goes away.
std::mutex g_handOffMutex;
// Shared by all waiters, so a wake-up may be meant for another thread; each waiter rechecks its
// own HandOff.
std::condition_variable g_handOffDone;
// Goes from false to true once and is not set back: after that no new hand-off is queued.
bool g_handOffCancelled = false;

// State of one delivery, shared by the waiting thread and the queued call because either may
// outlive the other. Both flags are read and written under g_handOffMutex.
struct HandOff
{
    bool done = false;
    // Set by a waiter that leaves before `done`; it tells a call still in the queue that the
    // function it points to may no longer exist.
    bool abandoned = false;
};

// Marks the hand-off done when the queued call is destroyed, whether it ran
// or was discarded with the event loop.
struct HandOffSignal
{
    explicit HandOffSignal(std::shared_ptr<HandOff> h) : handOff(std::move(h)) {}
    // A copy would signal `done` from its own destructor while the call is still pending, so
    // sharing goes through a shared_ptr instead.
    HandOffSignal(const HandOffSignal &) = delete;
    HandOffSignal &operator=(const HandOffSignal &) = delete;

    std::shared_ptr<HandOff> handOff;
    ~HandOffSignal()
    {
        {
            // The flag changes under the lock so that a waiter cannot test it, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(g_handOffMutex);
            handOff->done = true;
        }
        g_handOffDone.notify_all();
    }
};

void cancelHandOffs()
{
    {
        std::lock_guard lock(g_handOffMutex);
        g_handOffCancelled = true;
    }
    g_handOffDone.notify_all();
}

// Runs fn on the main thread and returns when it has finished, been discarded or been cancelled.
// The caller gets no sign of which, so fn must not be relied on to have run.
void runOnMainAndWait(const std::function<void()> &fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return; // shutting down: the delivery is dropped
    // Queuing and then waiting here would block the very thread that has to run the call.
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    auto handOff = std::make_shared<HandOff>();
    {
        // Checked before queuing, so a delivery that arrives after the cancellation neither posts
        // a call nor waits.
        std::lock_guard lock(g_handOffMutex);
        if (g_handOffCancelled)
            return;
    }
    auto signal = std::make_shared<HandOffSignal>(handOff);
    // A pointer is enough, with no copy of the function, because the caller's fn stays alive while
    // this thread waits; `abandoned` covers the case where it stops waiting.
    const std::function<void()> *call = &fn;
    QMetaObject::invokeMethod(
        app,
        [signal, call] {
            {
                std::lock_guard lock(g_handOffMutex);
                if (signal->handOff->abandoned)
                    return;
            }
            (*call)(); // the waiter cannot abandon while this runs: it waits for `done`
        },
        Qt::QueuedConnection);
    // Drops this thread's reference so that the queued call holds the last one. If it were kept,
    // the destructor could not run when the call is destroyed, and the wait below would last until
    // cancellation.
    signal.reset();
    std::unique_lock lock(g_handOffMutex);
    // The condition is tested before sleeping, so a call that finished before this line is not
    // missed.
    g_handOffDone.wait(lock, [&] { return handOff->done || g_handOffCancelled; });
    // Still under the lock taken for the wait, so the queued call sees either no abandonment or a
    // complete one.
    if (!handOff->done)
        handOff->abandoned = true;
}

// The message text travels in `domain`; a block that wants to show the reason reads it there.
platform::Error makeError(const char *text, int code)
{
    platform::Error error;
    error.domain = QString::fromUtf8(text);
    error.code = code;
    return error;
}

NSImageParam imageParam(const VyrStreamParams &params)
{
    NSImageParam param;
    param.m_nRate = params.rate;
    param.m_nQp = params.qp;
    param.m_nRecoder = params.recoder;
    // Kept as raw bytes: no text encoding is assumed for this value, unlike the QString
    // conversions below.
    param.m_strDis = QByteArray::fromStdString(params.dis);
    return param;
}

std::vector<std::string> toStd(const QStringList &list)
{
    std::vector<std::string> out;
    for (const auto &s : list)
        out.push_back(s.toStdString());
    return out;
}

// Fills an existing object instead of returning one, so that infoModel can use it for the location
// part of its larger model.
void copyLocation(const VyrNodeLocation &from, NodeLocationModel &to)
{
    to.province = QString::fromStdString(from.province);
    to.district = QString::fromStdString(from.district);
    to.city = QString::fromStdString(from.city);
    to.address = QString::fromStdString(from.address);
    to.address_x = from.address_x;
    to.address_y = from.address_y;
    to.isLocationValid = from.isLocationValid;
}

NodeLocationModel locationModel(const VyrNodeLocation &location)
{
    NodeLocationModel model;
    copyLocation(location, model);
    return model;
}

// Gives the string conversion the plain function shape that runMapQuery expects, so values that
// are already text take the same path as locations.
QString qText(const std::string &text)
{
    return QString::fromStdString(text);
}

NodeInfoModel infoModel(const VyrNodeDetail &detail)
{
    NodeInfoModel model;
    model.descriptions = QString::fromStdString(detail.description);
    model.phone = QString::fromStdString(detail.phone);
    model.other = QString::fromStdString(detail.other);
    copyLocation(detail, model);
    return model;
}

} // namespace

// Starts from the defaults and replaces a value only when its variable holds something usable. The
// heartbeat interval and the trace flag have no variable here and keep their defaults.
LQVyrSDKWrapper::Settings LQVyrSDKWrapper::Settings::fromEnvironment()
{
    Settings settings;
    const QString hosts = qEnvironmentVariable("ORBIT_CAMERA_HOSTS");
    // Empty parts are dropped: "a;;b" gives two hosts. A value of just ";" gives an empty list,
    // and loginWithUserName then fails without calling the SDK.
    if (!hosts.isEmpty())
        settings.hosts = hosts.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORBIT_CAMERA_PORT", &ok);
    // Text that is not a number, or a number outside 1 to 65535, is ignored: "70000" leaves the
    // default 8001 in place.
    if (ok && port > 0 && port < 65536)
        settings.port = port;
    const QString relay = qEnvironmentVariable("ORBIT_CAMERA_RELAY_PASSWORD");
    if (!relay.isEmpty())
        settings.relayPassword = relay;
    return settings;
}

LQVyrSDKWrapper *LQVyrSDKWrapper::shareInstance()
{
    static LQVyrSDKWrapper *instance = new LQVyrSDKWrapper; // lives until the process ends
    return instance;
}

LQVyrSDKWrapper::LQVyrSDKWrapper()
    : m_loginCallback(std::make_unique<CVyrCallBackManager>()),
      m_playCallback(std::make_unique<CVyrCallBackManager>()),
      m_stopCallback(std::make_unique<CVyrCallBackManager>())
{
    qRegisterMetaType<NSImageParam>();
    CVyrCallBackManager::SetMainThreadRunner(runOnMainAndWait);
    // The connection needs an existing application object, so the first shareInstance() call
    // belongs after its creation. Without this hook, SDK threads waiting for the main thread would
    // have no release of their own at shutdown.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QObject::destroyed, [] { cancelHandOffs(); });
    VyrUtilities::SetAlertHandler([](const std::string &title, const std::string &message, const std::string &button) {
        // Converted to owned strings before dispatching, because the references need not outlive
        // this handler.
        const QString t = QString::fromStdString(title);
        const QString m = QString::fromStdString(message);
        const QString b = QString::fromStdString(button);
        platform::dispatchMain([t, m, b] {
            auto *box = new QMessageBox(QMessageBox::NoIcon, t, m, QMessageBox::NoButton);
            // Keeps markup-like characters in the message visible as typed; QMessageBox would
            // otherwise detect rich text by itself.
            box->setTextFormat(Qt::PlainText);
            box->addButton(b, QMessageBox::AcceptRole);
            // open() returns at once and nobody keeps the pointer, so the box has to delete itself
            // when closed.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    });

    QPointer<LQVyrSDKWrapper> self(this);
    m_loginCallback->onResult = [this](int code) { loginResultCallback(code); };
    m_playCallback->onImage = [this](const VyrPicture &picture) {
        // Runs on the main thread while the decoder waits: copy the rows now.
        const QImage view(picture.data, picture.width, picture.height, picture.stride, QImage::Format_RGB888);
        // `view` only borrows the decoder's buffer; copy() gives the image rows of its own, so a
        // block may keep it after the decoder moves on.
        showImageOnMainThread(view.copy());
    };
    m_playCallback->onMessage = [self](const VyrStreamParams &params, int code) {
        // SDK thread: the wrapper's state and the screen live on the main thread.
        const QVariant object = QVariant::fromValue(imageParam(params));
        if (!QCoreApplication::instance())
            return;
        // Queued without waiting, unlike the pictures: the parameters were already copied into
        // `object`, so the SDK thread can carry on.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, object, code] {
                if (self)
                    self->showCallBackMsg(object, code);
            },
            Qt::QueuedConnection);
    };
    m_stopCallback->onFinished = [this] { stopPlayCallBack(); };
    setSettings(Settings::fromEnvironment());
}

LQVyrSDKWrapper::~LQVyrSDKWrapper() = default;

void LQVyrSDKWrapper::setSettings(const Settings &settings)
{
    m_settings = settings;
    // Begins with the SDK's current settings so that fields not assigned here keep their values.
    VyrSDKSettings sdk = VyrGetSettings();
    sdk.relayPassword = settings.relayPassword.toStdString();
    sdk.heartbeatIntervalMs = settings.heartbeatIntervalMs;
    sdk.trace = settings.trace;
    VyrSetSettings(sdk);
}

void LQVyrSDKWrapper::willBackGround()
{
    shareInstance()->instanceWillBackGround();
}

void LQVyrSDKWrapper::didForeGround()
{
    shareInstance()->instanceDidForeGround();
}

// ---- login

void LQVyrSDKWrapper::loginWithUserName(const QString &userName, const QString &password, Success success,
                                        Failure failure)
{
    if (userName.isEmpty() || password.isEmpty()) {
        if (failure)
            failure(makeError(kEmptyCredentials, -1));
        return;
    }
    // Catches an empty host list and also an index left beyond a newer, shorter list: with index 2
    // and one host, no login is attempted.
    if (m_currentHostIndex >= m_settings.hosts.size()) {
        if (failure)
            failure(makeError(kLoginFailed, -1));
        return;
    }
    // Blocks and credentials are stored before the call because the result arrives in
    // loginResultCallback, which may also need them to try the next host.
    m_loginSuccess = std::move(success);
    m_loginFailure = std::move(failure);
    m_userName = userName;
    m_password = password;
    loginCurrentHost();
}

// Expects m_currentHostIndex to be inside the host list; both callers check this first.
void LQVyrSDKWrapper::loginCurrentHost()
{
    VyrLogin(m_settings.hosts.at(m_currentHostIndex).toStdString(), m_settings.port, m_userName.toStdString(),
             m_password.toStdString(), m_loginCallback.get());
}

// Moves along the host list until one accepts. With three hosts and index 0, two failures advance
// the index to 1 and then 2, and a third failure reaches the caller with the SDK's code.
// Intermediate failures are not reported.
void LQVyrSDKWrapper::loginResultCallback(int code)
{
    if (code == 0) {
        // The block is copied before the call, so it may start another login, which replaces the
        // member, without destroying the function that is running.
        if (const auto success = m_loginSuccess)
            success();
        return;
    }
    // The index is never set back: a host that failed once is skipped for
    // the rest of the process.
    if (m_currentHostIndex < m_settings.hosts.size() - 1) {
        ++m_currentHostIndex;
        loginCurrentHost();
        return;
    }
    if (const auto failure = m_loginFailure)
        failure(makeError(kLoginFailedFinal, code));
}

// The host index and user name stay as they are, so a later login begins at the host tried last.
void LQVyrSDKWrapper::logout()
{
    VyrLogout();
    m_password.fill(QChar(0));
    m_password.clear();
}

// ---- pictures

bool LQVyrSDKWrapper::takeBlocks(const std::shared_ptr<TreeNode> &node, ImageBlock onImage, MessageBlock onMsg)
{
    // The blocks are replaced before the node is checked, so the offline message goes to the new
    // caller. A null node or device ID returns false without a message.
    m_imageBlock = std::move(onImage);
    m_messageBlock = std::move(onMsg);
    if (!node || node->deviceID.isNull())
        return false;
    if (!node->isOnline) {
        if (m_messageBlock)
            m_messageBlock(QString::fromUtf8(kDeviceOffline), kDeviceOfflineCode);
        return false;
    }
    return true;
}

// Starts at once when idle; otherwise the start becomes the completion of a stop. The blocks are
// passed on as copies because they are needed again in that completion.
void LQVyrSDKWrapper::startPlay(const std::shared_ptr<TreeNode> &node, bool isHistory, ImageBlock onImage,
                                MessageBlock onMsg)
{
    if (!takeBlocks(node, onImage, onMsg))
        return;
    // Switch through the stop completion whenever something plays or a stop
    // is still running, so the next camera never starts inside a stop.
    if (m_isPlaying || m_stopInFlight) {
        m_isSwitching = true;
        m_switchToNode = node;
        QPointer<LQVyrSDKWrapper> self(this);
        // The node is captured by value because instanceDidForeGround passes m_currentPlayingNode
        // itself, which stopPlayOnFinish resets. A later request replaces this completion: if B is
        // waiting for a stop and C is asked for, C's start takes B's place.
        stopPlayOnFinish([self, node, isHistory, onImage, onMsg] {
            if (!self)
                return;
            self->m_currentPlayingNode = node;
            self->startPlayNext(node, isHistory, onImage, onMsg);
        });
        return;
    }
    beginPlay(node, isHistory);
}

void LQVyrSDKWrapper::startPlayNext(const std::shared_ptr<TreeNode> &node, bool isHistory, ImageBlock onImage,
                                    MessageBlock onMsg)
{
    if (!takeBlocks(node, std::move(onImage), std::move(onMsg)))
        return;
    // On the switching path this check passes, since stopPlayCallBack clears the flag before
    // running the completion.
    if (m_isPlaying)
        return;
    beginPlay(node, isHistory);
}

void LQVyrSDKWrapper::beginPlay(const std::shared_ptr<TreeNode> &node, bool isHistory)
{
    m_currentPlayingNode = node;
    if (!node->m_pNodeData)
        return;
    VyrNetTreeSXT camera;
    {
        // The camera is copied under the lock, which is released before VyrStartPlay, so the SDK
        // call does not hold up other users of the shared data.
        auto lock = Global::Instance().Lock();
        if (!node->m_pNodeData->camera)
            return;
        camera = *node->m_pNodeData->camera;
    }
    // Set before the SDK call, so a second startPlay already sees something playing even though no
    // picture has arrived yet.
    m_isHistory = isHistory;
    m_isPlaying = true;
    VyrStartPlay(camera, isHistory, m_playCallback.get());
}

// There is one completion slot, and each call overwrites it. If VyrStopPlay returns false, no stop
// is marked as running and the completion just stays stored.
void LQVyrSDKWrapper::stopPlayOnFinish(std::function<void()> completion)
{
    m_stopCompletion = std::move(completion);
    m_currentPlayingNode.reset();
    if (VyrStopPlay(m_stopCallback.get()))
        m_stopInFlight = true;
}

void LQVyrSDKWrapper::showImageOnMainThread(const QImage &image)
{
    m_isPlaying = true;
    m_isSwitching = false;
    if (const auto block = m_imageBlock)
        block(image);
}

// A message of whatever code ends the playing state; -10 additionally asks the SDK to stop.
void LQVyrSDKWrapper::showCallBackMsg(const QVariant &object, int code)
{
    m_isPlaying = false;
    m_isSwitching = false;
    // Comes before the block on purpose-relevant order: once the SDK accepts the stop, a block
    // that calls startPlay finds m_stopInFlight set and waits, its completion replacing this empty
    // one.
    if (code == -10)
        stopPlayOnFinish([] {});
    if (const auto block = m_messageBlock)
        block(object, code);
}

void LQVyrSDKWrapper::stopPlayCallBack()
{
    // Both flags must be cleared before the completion runs, because startPlayNext refuses to
    // start while m_isPlaying is set.
    m_isPlaying = false;
    m_stopInFlight = false;
    // Runs a copy, since the completion may itself request a stop and so overwrite
    // m_stopCompletion.
    if (const auto completion = m_stopCompletion)
        completion();
}

void LQVyrSDKWrapper::instanceWillBackGround()
{
    if (VyrIsLoggedIn())
        stopPlayOnFinish(m_stopCompletion);
}

void LQVyrSDKWrapper::instanceDidForeGround()
{
    if (VyrIsLoggedIn())
        startPlay(m_currentPlayingNode, false, m_imageBlock, m_messageBlock);
}

// ---- queries

template<typename Result>
void LQVyrSDKWrapper::runQuery(std::function<bool(Result &)> query, std::function<void(const Result &)> success,
                               Failure failure)
{
    // The pool thread only carries this guarded pointer along; it is tested on the main thread,
    // and if the wrapper is gone neither block runs.
    QPointer<LQVyrSDKWrapper> self(this);
    QThreadPool::globalInstance()->start([self, query = std::move(query), success = std::move(success),
                                          failure = std::move(failure)] {
        // Shared so that the result survives the pool task and reaches the queued call without
        // being copied. It starts value-initialised, so an int is 0.
        auto result = std::make_shared<Result>();
        const bool ok = query(*result);
        auto *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, ok, result, success, failure] {
                if (!self)
                    return;
                if (ok) {
                    if (success)
                        success(*result);
                } else if (failure) {
                    // The SDK's own code is not passed on: every failed query reports
                    // kNetworkError with -1.
                    failure(makeError(kNetworkError, -1));
                }
            },
            Qt::QueuedConnection);
    });
}

template<typename Value, typename Model>
void LQVyrSDKWrapper::runMapQuery(int (*query)(const std::vector<std::string> &, std::map<std::string, Value> &),
                                  const QStringList &ids, Model (*convert)(const Value &),
                                  std::function<void(const QMap<QString, Model> &)> success, Failure failure)
{
    // The ids become std::string before the task starts, so the pool thread works on its own list.
    // An id for which the SDK returns no entry is simply absent from the resulting map.
    runQuery<QMap<QString, Model>>(
        [query, convert, ids = toStd(ids)](QMap<QString, Model> &out) {
            std::map<std::string, Value> values;
            if (query(ids, values) != 1)
                return false;
            for (const auto &[id, value] : values)
                out.insert(QString::fromStdString(id), convert(value));
            return true;
        },
        std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::getVirtualNodesLocation(const QStringList &nodeIds,
                                              std::function<void(const QMap<QString, NodeLocationModel> &)> success,
                                              Failure failure)
{
    runMapQuery(VyrGetVirtualNodesLocation, nodeIds, locationModel, std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::GetVirtualNodesIntroduce(const QStringList &nodeIds,
                                               std::function<void(const QMap<QString, QString> &)> success,
                                               Failure failure)
{
    runMapQuery(VyrGetVirtualNodesIntroduce, nodeIds, qText, std::move(success), std::move(failure));
}

// The query is a plain function pointer that fills a VyrNodeDetail and returns 1 on success; the
// conversion to the Qt model also happens on the pool thread.
void LQVyrSDKWrapper::runDetailQuery(int (*query)(const std::string &, VyrNodeDetail &), const QString &id,
                                     std::function<void(const NodeInfoModel &)> success, Failure failure)
{
    runQuery<NodeInfoModel>(
        [query, id = id.toStdString()](NodeInfoModel &out) {
            VyrNodeDetail detail;
            if (query(id, detail) != 1)
                return false;
            out = infoModel(detail);
            return true;
        },
        std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::GetVirtualNodesDetailInfo(const QString &nodeId,
                                                std::function<void(const NodeInfoModel &)> success, Failure failure)
{
    runDetailQuery(VyrGetVirtualNodesDetailInfo, nodeId, std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::GetCamerDetailInfo(const QString &cameraId, std::function<void(const NodeInfoModel &)> success,
                                         Failure failure)
{
    runDetailQuery(VyrGetCamerDetailInfo, cameraId, std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::GetCamerDiscuss(int start, int limit, const QString &cameraId,
                                      std::function<void(const QList<CamerDiscussModel> &)> success, Failure failure)
{
    const std::string id = cameraId.toStdString();
    runQuery<QList<CamerDiscussModel>>(
        [start, limit, id](QList<CamerDiscussModel> &out) {
            std::vector<VyrDiscussEntry> entries;
            if (VyrGetCamerDiscuss(start, limit, id, entries) != 1)
                return false;
            // Entries are appended in the SDK's order.
            for (const auto &e : entries) {
                CamerDiscussModel model;
                model.discussCount = e.discussCount;
                model.discussId = QString::fromStdString(e.discussId);
                model.content = QString::fromStdString(e.content);
                model.discussTime = QString::fromStdString(e.discussTime);
                model.userId = QString::fromStdString(e.userId);
                model.userNick = QString::fromStdString(e.userNick);
                model.refNick = QString::fromStdString(e.refNick);
                model.refUserId = QString::fromStdString(e.refUserId);
                model.refDiscussId = QString::fromStdString(e.refDiscussId);
                out.append(model);
            }
            return true;
        },
        std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::AddCamerDiscuss(const QString &content, const QString &cameraId, const QString &userId,
                                      const QString &refDiscussId, std::function<void(int)> success, Failure failure)
{
    const std::string c = content.toStdString(), cam = cameraId.toStdString(), user = userId.toStdString(),
                      ref = refDiscussId.toStdString();
    runQuery<int>(
        [c, cam, user, ref](int &out) {
            // One return value serves as both result and status: 0 or more goes to the success
            // block, while a negative value such as -5 leads to the failure block.
            out = VyrAddCamerDiscuss(c, cam, user, ref);
            return out >= 0;
        },
        std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::DeleteCamerDiscuss(qint64 discussId, Success success, Failure failure)
{
    // The bool result is a placeholder, as runQuery needs a result type. The wrapping lambda is
    // never empty, so it has to test the caller's block itself.
    runQuery<bool>([discussId](bool &) { return VyrDeleteCamerDiscuss(discussId) == 1; },
                   [success](const bool &) {
                       if (success)
                           success();
                   },
                   std::move(failure));
}

void LQVyrSDKWrapper::GetCamerHistoryTime(const QString &cameraId, const QString &startTime, const QString &endTime,
                                          int page, const QString &typeList,
                                          std::function<void(const QVariantMap &)> success, Failure failure)
{
    const std::string id = cameraId.toStdString(), start = startTime.toStdString(), end = endTime.toStdString(),
                      types = typeList.toStdString();
    runQuery<QVariantMap>(
        [id, start, end, page, types](QVariantMap &) {
            return VyrGetCamerHistoryTime(id, start, end, page, types) == 1;
        },
        std::move(success), std::move(failure));
}

void LQVyrSDKWrapper::getShareUrl(const QString &cameraId, const QString &description, const QString &expiredDate,
                                  std::function<void(const QString &)> success, Failure failure)
{
    const std::string id = cameraId.toStdString(), text = description.toStdString(),
                      expiry = expiredDate.toStdString();
    runQuery<QString>(
        [id, text, expiry](QString &out) {
            std::string path;
            if (VyrGetShareUrl(id, text, expiry, path) != 1)
                return false;
            std::string prefix;
            {
                // The prefix is copied under the lock only after the query has returned, so the
                // lock is not held during the SDK call.
                auto &global = Global::Instance();
                auto lock = global.Lock();
                prefix = global.m_strShareUrl;
            }
            // Plain joining with no separator added: prefix "p/" and path "x" give "p/x".
            out = QString::fromStdString(prefix + path);
            return true;
        },
        std::move(success), std::move(failure));
}
