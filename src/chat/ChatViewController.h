#pragma once

#include "chat/TCVoiceMessageCell.h"

#include "chat/ChatContacts.h"
#include "chat/TCBottomInputBar.h"
#include "chat/TCChatNoticeView.h"
#include "chat/UUMessageCellFrameModel.h"

#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/kits/im/ImConversation.h"
#include "platform/ui/TableView.h"
#include "ui/BaseViewController.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

namespace platform {
class SerialQueue;
} // namespace platform

// One chat: its messages oldest first with time rows between them, and the
// input bar. chatType 0 a colleague or parent, 1 the online expert, 2 a
// pupil's family group.
class ChatViewController : public BaseViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public platform::ImChatManagerDelegate,
                           public TCInputBottomBarDelegate,
                           public TCChatNoticeViewDelegate,
                           public TCVoiceMessageCellDelegate
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("ChatViewController");
    static inline const QString kQueueLabel = QStringLiteral("talvern.chatwell.message");
    static inline const QString kExpertTitle = QStringLiteral("在线专家");
    static inline const QString kCannotSendText = QStringLiteral("当前网络不可用，无法发送消息^_^");
    static constexpr int kPageSize = 20;
    static constexpr qint64 kTimeRowGapSeconds = 600;

    // Whether a message at `timestampMs` gets a time row above it, the last
    // time row showing `lastPrintTime` (seconds since 1970; none before the first).
    [[nodiscard]] static bool isTimeRowDue(std::optional<double> lastPrintTime, qint64 timestampMs);

    // Opens `chat` from a list inside the private-message tab: pushed, without
    // the tab bar, on the stack of the list or of the nearest screen holding it
    // (the tab's own); deleted when there is none.
    static void openFrom(platform::ViewController *list, ChatViewController *chat);

    explicit ChatViewController(QWidget *parent = nullptr);
    ~ChatViewController() override;

    [[nodiscard]] qint64 chatType() const { return m_chatType; }
    void setChatType(qint64 type) { m_chatType = type; }
    [[nodiscard]] QString chatter() const { return m_chatter; }
    void setChatter(const QString &chatter) { m_chatter = chatter; }
    [[nodiscard]] const std::optional<ChatBuddyInfo> &chatterInfoBuddy() const { return m_chatterInfoBuddy; }
    void setChatterInfoBuddy(const std::optional<ChatBuddyInfo> &buddy) { m_chatterInfoBuddy = buddy; }
    [[nodiscard]] const std::optional<ChatPupilInfo> &chatterStudentInfo() const { return m_chatterStudentInfo; }
    void setChatterStudentInfo(const std::optional<ChatPupilInfo> &pupil) { m_chatterStudentInfo = pupil; }

    [[nodiscard]] platform::ImConversationPtr conversation() const { return m_conversation; }
    [[nodiscard]] const QList<platform::ImMessagePtr> &messages() const { return m_messages; }
    [[nodiscard]] const QList<UUMessageCellFramePtr> &dataSource() const { return m_dataSource; }
    [[nodiscard]] platform::TableView *chatTableView() const { return m_chatTableView; }
    [[nodiscard]] TCBottomInputBar *inputBar() const { return m_inputBar; }
    [[nodiscard]] TCChatNoticeView *noticeView() const { return m_noticeView; }
    [[nodiscard]] bool hasSendExtInfo() const { return m_hasSendExtInfo; }
    [[nodiscard]] const QHash<QString, ChatBuddyInfo> &occupantDict() const { return m_occupantDict; }

    // The group details screen cleared the group's history.
    Q_INVOKABLE void removeAllMessageWithChatGroupInfoViewController(QObject *details);

    // The pull: loads 20 more than are loaded and rebuilds every row.
    void loadMoreData();
    // The visitor extension of the first message this screen sends.
    [[nodiscard]] static QVariantMap getWeiChat();

    // TCInputBottomBarDelegate
    void TCInputBottomBarSendMessage(TCBottomInputBar *bar, const QString &text) override;
    void TCInputBottomBarSendPicture(TCBottomInputBar *bar, const QImage &image) override;
    void TCInputBottomBarSendAudioMessage(TCBottomInputBar *bar, const platform::ImMessageBody &voice) override;
    void TCInputBottomBarSendLocation(TCBottomInputBar *bar, double latitude, double longitude,
                                      const QString &address) override;
    // TCVoiceMessageCellDelegate: plays the tapped voice message, stopping
    // one that plays; its cell animates until the play ends.
    void voiceMessageCellMessageViewClickedWithMessage(TCVoiceMessageCell *cell,
                                                       const MessageModelPtr &message) override;
    [[nodiscard]] bool isPlayingAudio() const { return m_isPlayingAudio; }

    // TCChatNoticeViewDelegate
    void ChatNoticeViewClicked(TCChatNoticeView *view) override;

    // Test hooks: the number of row-building passes finished, and whether
    // page loads have settled (nothing queued).
    [[nodiscard]] int finishedLoads() const { return m_finishedLoads; }

signals:
    void rowsChanged();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

    // TableViewDataSource / TableViewDelegate
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void scrollViewWillBeginDragging(platform::ScrollView *scrollView) override;

    // ImChatManagerDelegate
    void didReceiveMessage(const platform::ImMessagePtr &message) override;
    void didConnectionStateChanged(int connectionState) override;
    void didLoginFromOtherDevice() override;
    void didChangeMessageStoreFull(bool full) override;
    void didSendMessage(const platform::ImMessagePtr &message, const std::optional<platform::Error> &error) override;

    // Right item of a family group; the group details live in another screen.
    virtual void rightBarItemAction();

private:
    struct BuildContext;
    struct RowBuilder;

    void configChatViewControllerUI();
    void configChatwell();
    void loadMessageData();
    static void showLoaded(const QPointer<ChatViewController> &screen, const QList<platform::ImMessagePtr> &loaded,
                           const QList<UUMessageCellFramePtr> &rows, const BuildContext &context);
    // The rows again, the time rows worked out anew; each message's row
    // built again too with `rebuildRows` (what the rows show has changed).
    void reloadData(bool rebuildRows);
    void addMessage(const platform::ImMessagePtr &message);
    void addIncomingMessages();
    void markMessagesAsRead(const QList<platform::ImMessagePtr> &messages);
    void fetchOccupantList();
    void applyFamilyGroupTitle();
    void showConnectionStateMessage();
    void showBannerForState();
    [[nodiscard]] bool passesSendGate();
    [[nodiscard]] QVariantMap nextExt();
    [[nodiscard]] int sendMessageType() const { return m_chatType == 2 ? 1 : 0; }
    [[nodiscard]] BuildContext buildContext() const;
    void applicationDidEnterBackground();
    void applicationDidBecomeActive();
    void layoutForBar(int barTop);
    void layoutViews();
    void removeAllMessages();
    // A tap on the failed mark of one of the user's messages.
    void resendMessage(const QString &messageId);
    [[nodiscard]] int deliveryStateOf(const MessageModel &model) const;

    qint64 m_chatType = 0;
    QString m_chatter;
    std::optional<ChatBuddyInfo> m_chatterInfoBuddy;
    std::optional<ChatPupilInfo> m_chatterStudentInfo;

    platform::ImConversationPtr m_conversation;
    QList<platform::ImMessagePtr> m_messages;
    QList<platform::ImMessagePtr> m_incoming; // added during this turn, not yet rows
    bool m_incomingQueued = false;
    QList<UUMessageCellFramePtr> m_dataSource;
    QHash<QString, ChatBuddyInfo> m_occupantDict;
    // What the kit reported of the user's sends since the rows were built
    // (the rows hold copies taken when they were made).
    QHash<QString, int> m_deliveryStates;
    bool m_hasSendExtInfo = false;
    bool m_isPlayingAudio = false;
    MessageModelPtr m_playingModel;
    int m_generation = 0; // rows built for an older state are dropped
    int m_finishedLoads = 0;

    platform::TableView *m_chatTableView = nullptr;
    TCBottomInputBar *m_inputBar = nullptr;
    TCChatNoticeView *m_noticeView = nullptr;
    std::shared_ptr<RowBuilder> m_builder; // the queue's own time marker
    std::unique_ptr<platform::SerialQueue> m_messageQueue;
};
