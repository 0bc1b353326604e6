#pragma once

#include "live/LiveRecords.h"
#include "live/classroom/LQLiveDisscussItemModel.h"
#include "live/stream/HSAVPlayer.h"

#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <memory>

class LQBarrageRenderManager;
class LiveChatLines;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class ImageView;
}

// A live broadcast played from its stream address, with its chat in a chat
// room of the messaging service. Every line of the room (text, entering,
// leaving, likes) travels as a command message whose ext names the kind.
// The speaker shown is the one the messaging server vouches for.
class LQLivePlayerViewController final : public CommonViewController,
                                         public HSAVPlayerDelegate,
                                         public platform::ImChatManagerDelegate,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate
{
    Q_OBJECT

public:
    enum Kind { ChatText = 0, Entered = 10, LeftRoom = 11, Like = 20 };
    static inline const QString kNoStreamText = QStringLiteral("没有有效的播放地址");
    static inline const QString kRetryText = QStringLiteral("播放错误，点击重试");
    static inline const QString kPraiseCountAction = QStringLiteral("sdLive_findPraiseByLiveId.action");
    static inline const QString kUpdatePraiseAction = QStringLiteral("sdLive_updateByPraiseCount.action");
    static inline const QString kAddLiveCountAction = QStringLiteral("sdLive_addByLiveCount.action");
    static inline const QString kReduceLiveCountAction = QStringLiteral("sdLive_reductByLiveCount.action");
    static constexpr int kCountIntervalMs = 30000;

    explicit LQLivePlayerViewController(QWidget *parent = nullptr);
    ~LQLivePlayerViewController() override;

    void setLiveRadioModel(const LQEducateLiveRadioModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveRadioModel() const { return m_liveRadioModel; }
    // The stream chosen from the record: the first address naming "mid", else the first.
    [[nodiscard]] static QString streamUrlOf(const LQEducateLiveRadioModel &model);

    [[nodiscard]] const QList<LQLiveDisscussItemModelPtr> &dataSource() const;
    [[nodiscard]] HSAVPlayer *playerView() const { return m_playerView; }
    [[nodiscard]] QLineEdit *inputField() const { return m_inputField; }
    [[nodiscard]] QLineEdit *landInputField() const { return m_landInputField; }
    [[nodiscard]] QPushButton *likeButton() const { return m_likeButton; }
    [[nodiscard]] QPushButton *landLikeButton() const { return m_landLikeButton; }
    [[nodiscard]] QPushButton *landSendButton() const { return m_landSendButton; }
    [[nodiscard]] QPushButton *backButton() const { return m_backButton; }
    [[nodiscard]] QPushButton *fullScreenSwitch() const { return m_fullScreenSwitch; }
    [[nodiscard]] QLabel *likeCountLabel() const { return m_likeCountLabel; }
    [[nodiscard]] QLabel *visitorCntLabel() const { return m_visitorCntLabel; }
    [[nodiscard]] QLabel *userNameLabel() const { return m_userNameLabel; }
    [[nodiscard]] platform::ImageView *headImageView() const { return m_headImageView; }
    [[nodiscard]] platform::TableView *tableview() const { return m_tableview; }
    [[nodiscard]] LQBarrageRenderManager *danmukuManager() const { return m_danmukuManager.get(); }
    [[nodiscard]] int tryTimes() const { return m_tryTimes; }
    [[nodiscard]] bool isPlayFailed() const { return m_isPlayFailed; }
    [[nodiscard]] bool isAddLiveCount() const { return m_isAddLiveCount; }
    [[nodiscard]] QTimer *countTimer() { return &m_parseCountTimer; }
    [[nodiscard]] bool isJoined() const;

    void sendCommandMessage(const QString &text, int kind);
    // The message joins the chat list on a later turn (see LiveChatLines).
    void addTODataSource(const platform::ImMessagePtr &message);
    void playerMaskTapAction();
    void backButtonAction();

    // Stream view.
    void playerReaderToPlayWithItem(const QUrl &item) override;
    void playerPlayFaildWithItem(const QUrl &item, int errorCode) override;
    void playerItemRateChange(const QUrl &item, double rate) override;
    // Messaging kit.
    void didReceiveCmdMessage(const platform::ImMessagePtr &message) override;
    // An own line the room did not take stays, marked as not sent.
    void didSendMessage(const platform::ImMessagePtr &message, const std::optional<platform::Error> &error) override;

    // Chat list.
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    [[nodiscard]] bool shouldAutorotate() const override { return true; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::All;
    }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RoomState;

    void configLivePlayerViewControllerUI();
    void joinChatroom(const QString &roomId);
    void leaveChatroom();
    void setUserNameText(const QString &text);
    void resizePlayToolBar();
    void setPlayerToolBarHiden(bool hidden);
    void layoutForOrientation();
    void likeAction();
    void likeHeartAnimate();
    // The line a message shows, null for none (a like flies a heart instead).
    [[nodiscard]] LQLiveDisscussItemModelPtr lineOf(const platform::ImMessagePtr &message);
    void sendFrom(QLineEdit *field);
    void request(const QString &action, std::function<void(const QJsonObject &)> apply);
    void applyCounts(const QJsonObject &reply);
    void showWWANWraing();
    [[nodiscard]] QString speakerOf(const platform::ImMessagePtr &message, bool isSender);
    // Someone outside the contacts: the school's record of that messaging
    // account, asked for once while the page lives; its lines are renamed
    // when it arrives.
    void fetchSpeaker(const QString &account);

    LQEducateLiveRadioModelPtr m_liveRadioModel;
    LiveChatLines *m_chatLines = nullptr;
    std::shared_ptr<RoomState> m_room;
    QHash<QString, QString> m_speakerNames;                                     // by lower-cased account
    QHash<QString, std::weak_ptr<LQLiveDisscussItemModel>> m_sendingLines;      // own lines by message id
    QHash<QString, QList<std::weak_ptr<LQLiveDisscussItemModel>>> m_unnamedLines; // by lower-cased account
    QTimer m_parseCountTimer;
    // Count calls sent and the latest of them whose viewer count is shown:
    // calls in quick succession may be answered out of order.
    int m_countRequests = 0;
    int m_countsShown = 0;
    int m_tryTimes = 0;
    bool m_isPlayFailed = false;
    bool m_playerToolBarHiden = false;
    bool m_isAddLiveCount = false;
    bool m_landscape = false;
    std::unique_ptr<LQBarrageRenderManager> m_danmukuManager;

    QWidget *m_playerWrapperView = nullptr;
    HSAVPlayer *m_playerView = nullptr;
    QWidget *m_playerMaskView = nullptr;
    QWidget *m_playerToolBar = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_fullScreenSwitch = nullptr;
    platform::ImageView *m_headImageView = nullptr;
    QLabel *m_userNameLabel = nullptr;
    QLabel *m_likeCountLabel = nullptr;
    QWidget *m_lineView = nullptr;
    QWidget *m_visitorImageView = nullptr;
    QLabel *m_visitorCntLabel = nullptr;
    platform::TableView *m_tableview = nullptr;
    QWidget *m_toolBarView = nullptr;
    QLineEdit *m_inputField = nullptr;
    QPushButton *m_likeButton = nullptr;
    QWidget *m_maskView = nullptr;
    QWidget *m_landPlayerToolBar = nullptr;
    QLineEdit *m_landInputField = nullptr;
    QPushButton *m_landSendButton = nullptr;
    QPushButton *m_danmuSwitch = nullptr;
    QPushButton *m_danmuInputButton = nullptr;
    QPushButton *m_landLikeButton = nullptr;
};
