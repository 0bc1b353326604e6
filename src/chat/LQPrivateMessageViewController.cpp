#include "chat/LQPrivateMessageViewController.h"

#include "chat/ConversationsViewController.h"
#include "chat/LQChatwelliCache.h"
#include "chat/OCChatwelli.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/im/ImKit.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "service/Preference.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShellHooks.h"
#include "ui/UIScreenBounds.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

void playSound(const QString &path)
{
    platform::SystemSound::SoundID id = 0;
    if (platform::SystemSound::createSystemSoundID(path, &id) == 0)
        platform::SystemSound::playSystemSound(id);
}

QString summaryOf(const platform::ImMessage &message)
{
    const auto *body = message.firstBody();
    if (!body)
        return {};
    switch (body->type) {
    case platform::ImBodyType::Text: return body->text;
    case platform::ImBodyType::Image: return QStringLiteral("发送了一个图像");
    case platform::ImBodyType::Video: return QStringLiteral("发送了一段视频");
    case platform::ImBodyType::Location: return QStringLiteral("发送了一个位置");
    case platform::ImBodyType::Voice: return QStringLiteral("发送了一段语音");
    default: return {};
    }
}

// Confirming an alert is opening its notification, which the app announces
// as a received local notification.
platform::AlertView::Clicked openOnConfirm(const QVariantMap &userInfo)
{
    return [userInfo](platform::AlertView *, int) {
        platform::NotificationCenter::defaultCenter().post(ChatAlerts::kReceiveLocalNotification, userInfo);
    };
}

} // namespace

void ChatAlerts::playNewMessageSound()
{
    playSound(kNewMessageSound);
}

void ChatAlerts::playVibration()
{
    platform::SystemSound::playSystemSound(platform::SystemSound::kVibrate);
}

// Shown at once, as the app shows a push alert. One alert at a time, as a
// phone's notification centre groups them: what comes while it is up updates
// it, with the count, once for each turn of the event loop however many came
// (a burst in the background would otherwise lay the alert out once a
// message), and confirming it opens the newest.
void ChatAlerts::scheduleLocalNotification(const LocalNotification &notification)
{
    scheduledNotifications().append(notification);
    static QPointer<platform::AlertView> shown;
    static int count = 0;
    static LocalNotification newest;
    static bool updateQueued = false;
    if (!shown || !shown->isVisible()) {
        count = 1;
        shown = new platform::AlertView(kNotificationTitle, notification.alertBody, kNotificationConfirm, {},
                                        openOnConfirm(notification.userInfo));
        shown->show();
        return;
    }
    ++count;
    newest = notification;
    if (std::exchange(updateQueued, true))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            updateQueued = false;
            if (!shown || !shown->isVisible())
                return;
            shown->setMessage(kGroupedBody.arg(newest.alertBody).arg(count));
            shown->setClickedHandler(openOnConfirm(newest.userInfo));
        },
        Qt::QueuedConnection);
}

QList<ChatAlerts::LocalNotification> &ChatAlerts::scheduledNotifications()
{
    static QList<LocalNotification> list;
    return list;
}

int &ChatAlerts::applicationIconBadgeNumber()
{
    static int number = 0;
    return number;
}

EMGlobalParameter &EMGlobalParameter::shareInstance()
{
    static EMGlobalParameter parameter;
    return parameter;
}

LQPrivateMessageViewController::LQPrivateMessageViewController(QWidget *parent) : CommonViewController(parent)
{
    configChatwell();
}

LQPrivateMessageViewController::~LQPrivateMessageViewController()
{
    platform::ImKit::shared().removeDelegate(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LQPrivateMessageViewController::configChatwell()
{
    auto &kit = platform::ImKit::shared();
    kit.removeDelegate(this);
    kit.addDelegate(this);
    setupUnreadMessageCount();
    // A received local notification: the tab takes no action on it.
    platform::NotificationCenter::defaultCenter().addObserver(this, ChatAlerts::kReceiveLocalNotification,
                                                              [](const platform::Notification &) {});
}

ConversationsViewController *LQPrivateMessageViewController::chatListViewController()
{
    if (!m_chatListViewController)
        m_chatListViewController = new ConversationsViewController;
    return m_chatListViewController;
}

platform::ViewController *LQPrivateMessageViewController::contactsViewController()
{
    if (!m_contactsViewController)
        m_contactsViewController = ScreenRegistry::make(kContactsClass, {}, QStringLiteral("联系人"));
    return m_contactsViewController;
}

QPushButton *LQPrivateMessageViewController::segmentButton(int index) const
{
    return index == 0 || index == 1 ? m_segments[index] : nullptr;
}

void LQPrivateMessageViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitle(QStringLiteral("私信"));
    auto *segmented = new QWidget;
    segmented->setFixedSize(124, 30);
    segmented->setObjectName(QStringLiteral("segmented"));
    segmented->setAttribute(Qt::WA_StyledBackground);
    segmented->setStyleSheet(QStringLiteral("#segmented { border: 1px solid white; border-radius: 10px; }"));
    // The segments lie inside the 1-point outline and round only its outer
    // corners, by the outline's radius less its width: the chosen one's white
    // fills the outline and never shows past it.
    auto *layout = new QHBoxLayout(segmented);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    const QStringList titles = {QStringLiteral("消息"), QStringLiteral("联系人")};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(titles.at(i), segmented);
        button->setCheckable(true);
        button->setFont(UIScreenBounds::systemFont(13, true));
        // The whole height: a segment lower than twice its radius is drawn
        // without its rounding, a square block over the outline's corners.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        const QString side = i == 0 ? QStringLiteral("left") : QStringLiteral("right");
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: transparent; border: none;"
            " border-top-%1-radius: 9px; border-bottom-%1-radius: 9px; }"
            "QPushButton:checked { color: rgb(76, 128, 43); background: white; }").arg(side));
        connect(button, &QPushButton::clicked, this, [this, i] { segmentedControlSelectedChanged(i); });
        layout->addWidget(button);
        m_segments[i] = button;
    }
    m_segments[0]->setChecked(true);
    navigationItem()->setTitleView(segmented);

    auto *list = chatListViewController();
    list->setParentViewController(this);
    list->setParent(this);
    layoutChildren();
    list->loadViewIfNeeded();
    list->show();
    m_shown = list;
    // Unread messages waiting at start show on the tab at once.
    setupUnreadMessageCount();
}

QList<platform::ViewController *> LQPrivateMessageViewController::childViewControllersForAppearance() const
{
    if (m_shown)
        return {m_shown.data()};
    return {};
}

void LQPrivateMessageViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutChildren();
}

// The bars can come and go without a resize: the embedded screens follow.
void LQPrivateMessageViewController::viewLayoutGuidesChanged()
{
    CommonViewController::viewLayoutGuidesChanged();
    layoutChildren();
}

void LQPrivateMessageViewController::layoutChildren()
{
    for (auto *child : {static_cast<platform::ViewController *>(m_chatListViewController.data()),
                        m_contactsViewController.data()}) {
        if (child) {
            child->setGeometry(rect());
            child->setLayoutGuides(topLayoutGuide(), bottomLayoutGuide());
        }
    }
}

void LQPrivateMessageViewController::segmentedControlSelectedChanged(int index)
{
    if (index < 0 || index > 1)
        return;
    for (int i = 0; i < 2; ++i)
        if (m_segments[i])
            m_segments[i]->setChecked(i == index);
    if (index == m_selectedSegment)
        return;
    m_selectedSegment = index;
    if (index == 1) {
        switchController(chatListViewController(), contactsViewController());
    } else {
        switchController(contactsViewController(), chatListViewController());
        chatListViewController()->refreshDataSource();
    }
}

void LQPrivateMessageViewController::switchController(platform::ViewController *oldController,
                                                      platform::ViewController *newController)
{
    if (!newController)
        return;
    newController->setParentViewController(this);
    newController->setParent(this);
    newController->setGeometry(rect());
    newController->setLayoutGuides(topLayoutGuide(), bottomLayoutGuide());
    newController->loadViewIfNeeded();
    newController->beginAppearanceTransition(true, false);
    if (oldController)
        oldController->beginAppearanceTransition(false, false);
    newController->show();
    newController->raise();
    if (oldController) {
        oldController->hide();
        oldController->endAppearanceTransition();
    }
    newController->endAppearanceTransition();
    m_shown = newController;
}

void LQPrivateMessageViewController::setupUnreadMessageCount()
{
    int sum = 0;
    for (const auto &conversation : platform::ImKit::shared().conversations())
        sum += conversation->unreadMessagesCount();
    platform::ViewController *owner = navigationController();
    if (!owner)
        owner = this;
    if (owner->hasTabBarItem())
        owner->tabBarItem()->setBadgeValue(sum > 0 ? QString::number(sum) : QString());
    ChatAlerts::applicationIconBadgeNumber() = sum;
}

bool LQPrivateMessageViewController::needShowNotification(const QString &groupId)
{
    return !platform::ImKit::shared().ignoredGroupIds().contains(groupId);
}

void LQPrivateMessageViewController::playSoundAndVibration()
{
    auto &parameter = EMGlobalParameter::shareInstance();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock first: within the interval, as nearly every message of a
    // burst is, the settings (a look at the disk each) are not read.
    if (parameter.lastPlaySoundDate.msecsTo(now) < kAlertIntervalMs)
        return;
    auto &preference = Preference::defaultPreference();
    const bool sound = preference.isTeacherMessagePlaySound();
    const bool vibrate = preference.isTeacherMessageAllowVibrate();
    if (!sound && !vibrate)
        return;
    parameter.lastPlaySoundDate = now;
    if (sound)
        ChatAlerts::playNewMessageSound();
    if (vibrate)
        ChatAlerts::playVibration();
}

void LQPrivateMessageViewController::showNotificationWithMessage(const platform::ImMessagePtr &message)
{
    ChatAlerts::LocalNotification notification;
    notification.fireDate = QDateTime::currentDateTime();
    if (platform::ImKit::shared().pushOptions().displayStyle == 1)
        notification.alertBody = QStringLiteral("%1:%2").arg(message->from, summaryOf(*message));
    else
        notification.alertBody = QStringLiteral("您收到一条消息");
    notification.userInfo = {{QStringLiteral("MessageType"), int(message->messageType)},
                             {QStringLiteral("ConversationChatter"), message->conversationChatter}};
    ChatAlerts::scheduleLocalNotification(notification);
}

void LQPrivateMessageViewController::noticeMessage(const platform::ImMessagePtr &message)
{
    if (message->messageType != platform::ImMessageType::Chat && !needShowNotification(message->conversationChatter))
        return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        showNotificationWithMessage(message);
    else
        playSoundAndVibration();
}

void LQPrivateMessageViewController::didReceiveMessage(const platform::ImMessagePtr &message)
{
    if (!message)
        return;
    if (message->messageType == platform::ImMessageType::Chat) {
        // One-to-one messages alert too, under the same three-second rule.
        noticeMessage(message);
        return;
    }
    if (message->messageType != platform::ImMessageType::GroupChat)
        return;
    auto &cache = LQChatwelliCache::shareCache();
    if (cache.isGetBlockGroup()) {
        if (!cache.blockGourpSet().contains(message->conversationChatter.toLower()))
            noticeMessage(message);
        return;
    }
    QPointer<LQPrivateMessageViewController> self(this);
    cache.loadBlockGroupFromDB([self, message](const std::optional<QSet<QString>> &blocked, const auto &) {
        if (self && blocked && !blocked->contains(message->to.toLower()))
            self->noticeMessage(message);
        LQChatwelliCache::shareCache().asyncGetBlockGroup(nullptr);
    });
}

void LQPrivateMessageViewController::didUpdateBuddyList(const QList<platform::ImBuddy> &changedBuddies, bool isAdd)
{
    if (!isAdd)
        forgetUserInfo(platform::ImBuddy::usernames(changedBuddies));
}

void LQPrivateMessageViewController::didRemovedByBuddy(const QString &username)
{
    forgetUserInfo({username});
}

// What the teacher's phone kept of people who are no longer contacts goes
// with them: the stored records and the map's entries.
void LQPrivateMessageViewController::forgetUserInfo(const QStringList &names)
{
    if (names.isEmpty())
        return;
    const qint64 owner = OCChatwelli::foreignUserId();
    auto &map = OCChatwelliCache::defaultCache().userModelDict();
    for (const auto &name : names) {
        (void)CDChatwelliUserModel::deleteRecoderdsWithWhere(
            QStringLiteral("foreignUserId = ? AND chatwelliUserId = ?"), {owner, name});
        if (map)
            map->remove(name);
    }
}

void LQPrivateMessageViewController::didUpdateConversationList()
{
    setupUnreadMessageCount();
}

void LQPrivateMessageViewController::didUnreadMessagesCountChanged()
{
    setupUnreadMessageCount();
}

// Requests from one name while its lookup waits are that one lookup: a peer
// that subscribes and unsubscribes over and over costs one lookup and one
// reload of the lists, not one each.
void LQPrivateMessageViewController::didReceiveBuddyRequest(const QString &username, const QString &)
{
    if (m_waitingForInfo.contains(username))
        return;
    m_waitingForInfo.insert(username);
    QPointer<LQPrivateMessageViewController> self(this);
    platform::after(kContactRequestDelayMs, this, [self, username] {
        if (!self)
            return;
        self->m_waitingForInfo.remove(username);
        self->requestOtherUserInfo(username);
    });
}

void LQPrivateMessageViewController::didAcceptBuddySucceed(const QString &username)
{
    didReceiveBuddyRequest(username, {});
}

void LQPrivateMessageViewController::requestOtherUserInfo(const QString &name)
{
    playSoundAndVibration();
    const auto done = [] {
        platform::NotificationCenter::defaultCenter().post(kFriendInfoNotification, QVariant(true));
    };
    OCChatwelli::requestOtherUserInfo(
        {name}, [done](const QHash<QString, CDChatwelliUserModel> &) { done(); },
        [done](const platform::Error &) { done(); });
}

void LQPrivateMessageViewController::didLoginFromOtherDevice()
{
    ShellHooks::setIsLoginFromOtherDevice(true);
}

void LQPrivateMessageViewController::didRemovedFromServer()
{
    platform::ImKit::shared().asyncLogoff(false, [](const QVariantMap &, const std::optional<platform::Error> &) {});
}
