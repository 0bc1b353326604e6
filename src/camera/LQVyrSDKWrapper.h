#pragma once

#include "camera/CamerDiscussModel.h"
#include "camera/NodeInfoModel.h"
#include "camera/NodeLocationModel.h"
#include "platform/foundation/Error.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CVyrCallBackManager;
struct VyrNodeDetail;
class TreeNode;

// The app's doorway to the camera cloud: login over a list of discovery
// hosts, live pictures of a camera node with switching and one stop
// completion, and the camera cloud's queries. Lives on the main thread; every
// block runs there, the message block included.
class LQVyrSDKWrapper final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kEmptyCredentials = "用户名或密码不能为空";
    static constexpr const char *kLoginFailed = "登录失败";
    static constexpr const char *kLoginFailedFinal = "登录失败！";
    static constexpr const char *kDeviceOffline = "设备不在线，请稍后在试。";
    static constexpr const char *kNetworkError = "可能网络错误";
    static constexpr int kDeviceOfflineCode = -30001;

    // Deployment values; read from the environment by fromEnvironment():
    // ORBIT_CAMERA_HOSTS ("a;b;c"), ORBIT_CAMERA_PORT,
    // ORBIT_CAMERA_RELAY_PASSWORD. Never logged. The account the app signs in
    // with is the caller's (ServiceConfig::cameraCloudAccount(), one definition).
    struct Settings
    {
        QStringList hosts = {QStringLiteral("localhost"), QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
        int port = 8001;
        QString relayPassword = QStringLiteral("zqj");
        int heartbeatIntervalMs = 10000;
        bool trace = false;

        [[nodiscard]] static Settings fromEnvironment();
    };

    using Success = std::function<void()>;
    using Failure = std::function<void(const platform::Error &error)>;
    using ImageBlock = std::function<void(const QImage &image)>;
    // `object` holds the text of -30001 or an NSImageParam.
    using MessageBlock = std::function<void(const QVariant &object, int code)>;

    [[nodiscard]] static LQVyrSDKWrapper *shareInstance();
    static void willBackGround();
    static void didForeGround();

    [[nodiscard]] Settings settings() const { return m_settings; }
    // Takes effect for the next login (hosts) and the next play (relay password).
    void setSettings(const Settings &settings);

    [[nodiscard]] QString httpServer() const { return m_httpServer; }
    void setHttpServer(const QString &server) { m_httpServer = server; }
    [[nodiscard]] int httpPort() const { return m_httpPort; }
    void setHttpPort(int port) { m_httpPort = port; }
    [[nodiscard]] QString userName() const { return m_userName; }
    [[nodiscard]] QString password() const { return m_password; }
    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    [[nodiscard]] bool isHistory() const { return m_isHistory; }
    // A stop is under way: the stop completion will still run.
    [[nodiscard]] bool isStopping() const { return m_stopInFlight; }
    [[nodiscard]] int currentHostIndex() const { return m_currentHostIndex; }

    // Exactly one of the blocks runs, later, on the main thread.
    void loginWithUserName(const QString &userName, const QString &password, Success success, Failure failure);
    void logout();

    void startPlay(const std::shared_ptr<TreeNode> &node, bool isHistory, ImageBlock onImage, MessageBlock onMsg);
    void startPlayNext(const std::shared_ptr<TreeNode> &node, bool isHistory, ImageBlock onImage,
                       MessageBlock onMsg);
    // The completion may never run when nothing was playing.
    void stopPlayOnFinish(std::function<void()> completion);

    // Queries run on the global thread pool; their blocks on the main thread.
    void getVirtualNodesLocation(const QStringList &nodeIds,
                                 std::function<void(const QMap<QString, NodeLocationModel> &)> success,
                                 Failure failure);
    void GetVirtualNodesIntroduce(const QStringList &nodeIds,
                                  std::function<void(const QMap<QString, QString> &)> success, Failure failure);
    void GetVirtualNodesDetailInfo(const QString &nodeId, std::function<void(const NodeInfoModel &)> success,
                                   Failure failure);
    void GetCamerDetailInfo(const QString &cameraId, std::function<void(const NodeInfoModel &)> success,
                            Failure failure);
    void GetCamerDiscuss(int start, int limit, const QString &cameraId,
                         std::function<void(const QList<CamerDiscussModel> &)> success, Failure failure);
    void AddCamerDiscuss(const QString &content, const QString &cameraId, const QString &userId,
                         const QString &refDiscussId, std::function<void(int discussId)> success, Failure failure);
    void DeleteCamerDiscuss(qint64 discussId, Success success, Failure failure);
    void GetCamerHistoryTime(const QString &cameraId, const QString &startTime, const QString &endTime, int page,
                             const QString &typeList, std::function<void(const QVariantMap &)> success,
                             Failure failure);
    void getShareUrl(const QString &cameraId, const QString &description, const QString &expiredDate,
                     std::function<void(const QString &url)> success, Failure failure);

    // Where the SDK's deliveries land (main thread).
    void loginResultCallback(int code);
    void showImageOnMainThread(const QImage &image);
    void showCallBackMsg(const QVariant &object, int code);
    void stopPlayCallBack();

private:
    LQVyrSDKWrapper();
    ~LQVyrSDKWrapper() override;

    void loginCurrentHost();
    // Keeps the blocks; false (with the offline message where it applies)
    // when the node cannot play.
    [[nodiscard]] bool takeBlocks(const std::shared_ptr<TreeNode> &node, ImageBlock onImage, MessageBlock onMsg);
    void beginPlay(const std::shared_ptr<TreeNode> &node, bool isHistory);
    void instanceWillBackGround();
    void instanceDidForeGround();
    template<typename Result>
    void runQuery(std::function<bool(Result &)> query, std::function<void(const Result &)> success,
                  Failure failure);
    // Queries of several nodes at once: the SDK's map, each value converted.
    template<typename Value, typename Model>
    void runMapQuery(int (*query)(const std::vector<std::string> &, std::map<std::string, Value> &),
                     const QStringList &ids, Model (*convert)(const Value &),
                     std::function<void(const QMap<QString, Model> &)> success, Failure failure);
    // The place and camera detail queries differ only in the SDK call.
    void runDetailQuery(int (*query)(const std::string &, VyrNodeDetail &), const QString &id,
                        std::function<void(const NodeInfoModel &)> success, Failure failure);

    Settings m_settings;
    QString m_httpServer;
    int m_httpPort = 0;
    QString m_userName;
    QString m_password;
    bool m_isPlaying = false;
    bool m_isHistory = false;
    bool m_isSwitching = false;
    bool m_stopInFlight = false;
    int m_currentHostIndex = 0;
    std::unique_ptr<CVyrCallBackManager> m_loginCallback;
    std::unique_ptr<CVyrCallBackManager> m_playCallback;
    std::unique_ptr<CVyrCallBackManager> m_stopCallback;
    Success m_loginSuccess;
    Failure m_loginFailure;
    ImageBlock m_imageBlock;
    MessageBlock m_messageBlock;
    std::function<void()> m_stopCompletion;
    std::shared_ptr<TreeNode> m_currentPlayingNode;
    std::shared_ptr<TreeNode> m_switchToNode;
};
