#pragma once

#include "platform/kits/im/ImChatManagerDelegate.h"
#include "ui/CommonViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

class ConversationsViewController;
class QPushButton;

// The new-message sound, the vibration, the icon badge and local
// notifications of incoming messages, shown as alerts the way push alerts
// are; what was scheduled also stays readable (tests, the tour).
struct ChatAlerts
{
    static inline const QString kNewMessageSound = QStringLiteral(":/Chatwell.bundle/in.caf");
    static inline const QString kReceiveLocalNotification = QStringLiteral("orbitcamps.receive.localnotification");
    static inline const QString kNotificationTitle = QStringLiteral("通知");
    static inline const QString kNotificationConfirm = QStringLiteral("确定");
    // The newest alert's text, and how many arrived while it was up.
    static inline const QString kGroupedBody = QStringLiteral("%1\n共%2条新消息");
    struct LocalNotification
    {
        QString alertBody;
        QVariantMap userInfo;
        QDateTime fireDate;
    };
    static void playNewMessageSound();
    static void playVibration();
    static void scheduleLocalNotification(const LocalNotification &notification);
    [[nodiscard]] static QList<LocalNotification> &scheduledNotifications();
    [[nodiscard]] static int &applicationIconBadgeNumber();
};

// When the last alert sound or vibration played (1970 at first), for the
// three-second rule.
struct EMGlobalParameter
{
    QDateTime lastPlaySoundDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    static EMGlobalParameter &shareInstance();
};

// The "私信" tab: the conversation list and the contacts side by side under
// a two-segment switch; and, for the whole app, the listener of the
// messaging kit that keeps the unread badges and alerts incoming messages.
class LQPrivateMessageViewController : public CommonViewController, public platform::ImChatManagerDelegate
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("LQPrivateMessageViewController");
    static inline const QString kContactsClass = QStringLiteral("LQNewContactsViewController");
    static inline const QString kFriendInfoNotification = QStringLiteral("get.chatwell.friend.info");
    static constexpr qint64 kAlertIntervalMs = 3000;
    static constexpr int kContactRequestDelayMs = 3000;

    explicit LQPrivateMessageViewController(QWidget *parent = nullptr);
    ~LQPrivateMessageViewController() override;

    [[nodiscard]] ConversationsViewController *chatListViewController();
    [[nodiscard]] platform::ViewController *contactsViewController();
    [[nodiscard]] int selectedSegment() const { return m_selectedSegment; }
    void segmentedControlSelectedChanged(int index);
    [[nodiscard]] QPushButton *segmentButton(int index) const;

    void setupUnreadMessageCount();
    [[nodiscard]] static bool needShowNotification(const QString &groupId);
    void playSoundAndVibration();
    void showNotificationWithMessage(const platform::ImMessagePtr &message);
    void noticeMessage(const platform::ImMessagePtr &message);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;
    void layoutChildren();
    [[nodiscard]] QList<platform::ViewController *> childViewControllersForAppearance() const override;

    void didReceiveMessage(const platform::ImMessagePtr &message) override;
    void didUpdateConversationList() override;
    void didUnreadMessagesCountChanged() override;
    void didReceiveBuddyRequest(const QString &username, const QString &message) override;
    void didAcceptBuddySucceed(const QString &username) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;
    void didUpdateBuddyList(const QList<platform::ImBuddy> &changedBuddies, bool isAdd) override;
    void didRemovedByBuddy(const QString &username) override;

private:
    void configChatwell();
    void switchController(platform::ViewController *oldController, platform::ViewController *newController);
    void requestOtherUserInfo(const QString &name);
    void forgetUserInfo(const QStringList &names);

    QPointer<ConversationsViewController> m_chatListViewController;
    QPointer<platform::ViewController> m_contactsViewController;
    QPointer<platform::ViewController> m_shown;
    QPushButton *m_segments[2] = {nullptr, nullptr};
    int m_selectedSegment = 0;
    QSet<QString> m_waitingForInfo; // names whose user-info lookup is scheduled
};
