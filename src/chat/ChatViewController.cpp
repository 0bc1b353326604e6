/*
 * Runs one conversation on screen: it loads history page by page, adds sent and received messages,
 * and keeps list, input bar and notice banner in step. Messages become rows on a serial queue,
 * where RowBuilder keeps its own message list, row cache and time marker. Finished rows are posted
 * to the main thread, which alone changes m_dataSource and the views. Each row-building job
 * carries the generation number it started with, so rows built before the history was cleared are
 * dropped on arrival. viewDidLoad has to create the views and the queue before the first load.
 */
#include "chat/ChatViewController.h"

#include "chat/ChatSendHelper.h"
#include "chat/TCImageMessageCell.h"
#include "chat/TCLocationMessageCell.h"
#include "chat/TCTextMessageCell.h"
#include "chat/EMCDDeviceManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/kits/im/ImKit.h"
#include "platform/kits/im/XmppConnection.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshHeader.h"
#include "service/Preference.h"
#include "service/UserModel.h"
#include "ui/ScreenRegistry.h"
#include "ui/ShellHooks.h"
#include "ui/UIScreenBounds.h"
#include "util/NSDateCategory.h"

#include <algorithm>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>

namespace {

const QString kChatwellLoginChange = QStringLiteral("chatwell.login.change");
const QString kGroupInfoClass = QStringLiteral("LQChatGroupInfoViewController");
constexpr int kBarHeight = TCBottomInputBar::kHeight;

bool isApplicationActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QString reuseIdentifierFor(qint64 cellType)
{
    switch (cellType) {
    case 2: return TCImageMessageCell::kReuseIdentifier;
    case 4: return TCLocationMessageCell::kReuseIdentifier;
    case 5: return TCVoiceMessageCell::kReuseIdentifier;
    case UUMessageCellFrameModel::kTimeCellType: return TCDatetimeMessageCell::kReuseIdentifier;
    // A type number without a case of its own is drawn by the text cell.
    default: return TCTextMessageCell::kReuseIdentifier;
    }
}

} // namespace

// What row building reads, copied on the main thread when the work is queued.
struct ChatViewController::BuildContext
{
    qint64 chatType = 0;
    double screenWidth = 375;
    QString signedInName;
    std::optional<ChatBuddyInfo> chatterInfoBuddy;
    QHash<QString, ChatBuddyInfo> occupants;
    // Compared with m_generation once the rows reach the main thread; a difference means the
    // history was cleared in between.
    int generation = 0;
};

// Turns kit messages into rows. Lives on the message queue: the time marker
// is the queue's alone, so a message added after a load continues from the
// marker that load left.
struct ChatViewController::RowBuilder
{
    std::optional<double> lastPrintTime; // seconds since 1970, with their fraction
    // The messages the rows stand for, in the order the queue saw them: a
    // rebuild reads these, never a list the main thread may not have updated yet.
    QList<platform::ImMessagePtr> messages;
    // The row of each of those messages, by id.
    QHash<QString, UUMessageCellFramePtr> rowOf;

    // Every row anew.
    QList<UUMessageCellFramePtr> format(const QList<platform::ImMessagePtr> &list, const BuildContext &context)
    {
        // Forgetting the cached rows is what makes formatMessage build new ones with this
        // context's names and pictures; layOut alone would hand out the old ones.
        rowOf.clear();
        return layOut(list, context);
    }

    // The rows of `list`, the time rows worked out again, each message's row
    // the one built for it before where there is one: an older page put
    // before the shown ones costs the rows of that page alone.
    QList<UUMessageCellFramePtr> layOut(const QList<platform::ImMessagePtr> &list, const BuildContext &context)
    {
        // With no marker, the first message of the list gets a time row. If the old marker stayed,
        // an older page would be compared with a later time, the gap would be negative and its
        // first message would get none.
        lastPrintTime.reset();
        QList<UUMessageCellFramePtr> rows;
        for (const auto &message : list)
            rows += formatMessage(message, context);
        return rows;
    }

    // Gives one row or two: a time row if one is due, then the message's own. The time row is
    // decided before the cache is asked, because it depends on the neighbours and has to be worked
    // out again even for a message whose row exists. Changes lastPrintTime and rowOf, so it may
    // run only on the message queue.
    QList<UUMessageCellFramePtr> formatMessage(const platform::ImMessagePtr &message, const BuildContext &context)
    {
        QList<UUMessageCellFramePtr> rows;
        if (isTimeRowDue(lastPrintTime, message->timestamp)) {
            const QDateTime date = NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double(message->timestamp));
            lastPrintTime = double(date.toMSecsSinceEpoch()) / 1000.0;
            auto time = std::make_shared<UUMessageCellFrameModel>(context.screenWidth);
            time->setCellType(UUMessageCellFrameModel::kTimeCellType);
            time->setOtherMessge(NSDateCategory::dateDescriptionForChat(date));
            rows.append(time);
        }
        // The same row object is handed out again, shared with the list on screen. Changes made to
        // it there are kept, and the names in this context do not reach it.
        if (const auto built = rowOf.constFind(message->messageId); built != rowOf.constEnd()) {
            rows.append(*built);
            return rows;
        }
        auto model = MessageModelManager::modelWithMessage(message, context.signedInName);
        auto row = std::make_shared<UUMessageCellFrameModel>(context.screenWidth);
        // Type 0 can set a picture, and only on messages from the other person, compared without
        // regard to case. Type 2 sets a name. For other types the model stays as
        // MessageModelManager made it.
        if (context.chatType == 0) {
            if (context.chatterInfoBuddy
                && message->from.toLower() == context.chatterInfoBuddy->chatUserName.toLower())
                model->headImageURL = ChatContacts::pictureUrl(context.chatterInfoBuddy->picturePath);
        } else if (context.chatType == 2) {
            // The occupants are keyed by lower-case name. A sender who is not among them, or has
            // no nick, is shown by groupSenderName. The occupants are fetched separately, so early
            // rows may use this fallback until reloadData(true) rebuilds them.
            const auto member = context.occupants.constFind(message->groupSenderName.toLower());
            row->setShowUserName(true);
            model->nickName = member != context.occupants.constEnd() && !member->nick.isEmpty()
                                  ? member->nick
                                  : message->groupSenderName;
        }
        // The row gets the model only now, with name and picture filled in, so that it works from
        // the final values.
        row->setMessage(model);
        rowOf.insert(message->messageId, row);
        rows.append(row);
        return rows;
    }
};

// Example with the ten-minute gap of 600 seconds: after a time row at 1000.9 s, a message at
// 1600950 ms counts as 1600 s, a gap of 599.1, and opens none; one at 1601000 ms gives 600.1 and
// does. A message older than the marker gives a negative gap and opens none either.
bool ChatViewController::isTimeRowDue(std::optional<double> lastPrintTime, qint64 timestampMs)
{
    // Whole seconds of the message against the exact time of the last time
    // row: a gap of more than ten minutes, to the second, opens a new one.
    return !lastPrintTime || double(timestampMs / 1000) - *lastPrintTime > double(kTimeRowGapSeconds);
}

// The screen owns the builder and queued jobs keep only weak pointers to it, so a job that starts
// after the screen has gone has nothing to lock and ends at once.
ChatViewController::ChatViewController(QWidget *parent)
    : BaseViewController(parent), m_builder(std::make_shared<RowBuilder>())
{
}

ChatViewController::~ChatViewController()
{
    if (m_isPlayingAudio)
        EMCDDeviceManager::sharedInstance()->stopPlaying();
    EMCDDeviceManager::sharedInstance()->setDelegate(nullptr);
    // The kit and the notification centre are told to let go here, so that neither calls back into
    // a screen that is being destroyed.
    platform::ImKit::shared().removeDelegate(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Queued work holds the screen weakly: what is still queued finds it gone.
    m_messageQueue.reset();
}

void ChatViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setLeftItemWithWithTitle(QStringLiteral("返回"));
    switch (m_chatType) {
    case 0:
        // Someone with no name on record is shown by their messaging name, as in the conversation list.
        setTitleMessage(m_chatterInfoBuddy && !m_chatterInfoBuddy->nick.isEmpty() ? m_chatterInfoBuddy->nick : m_chatter);
        break;
    case 1: setTitleMessage(kExpertTitle); break;
    case 2:
        applyFamilyGroupTitle();
        fetchOccupantList();
        break;
    default: break;
    }
    // The order from here on matters. The views come first because the login observer hides
    // m_noticeView. The queue and the conversation must both be there before loadMessageData,
    // which posts to the one and returns without doing anything if it lacks the other.
    configChatViewControllerUI();
    m_messageQueue = std::make_unique<platform::SerialQueue>(kQueueLabel);
    QPointer<ChatViewController> self(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kChatwellLoginChange, [self](const platform::Notification &notification) {
            // A notice carrying true hides the banner, and so does one carrying false while the
            // kit logs in by itself. With false and no automatic login the banner stays as it is.
            if (self && (notification.object.toBool() || platform::ImKit::shared().isAutoLoginEnabled()))
                self->m_noticeView->hide();
        });
    configChatwell();
    loadMessageData();
}

void ChatViewController::applyFamilyGroupTitle()
{
    if (m_chatterStudentInfo) {
        setTitleMessage(m_chatterStudentInfo->studentName);
        return;
    }
    setTitleMessage({});
    if (const auto pupil = ChatContacts::groupStudent(m_chatter)) {
        // The cache knows the pupil, but the opener did not pass it: the title waits, as the opener chose.
        return;
    }
    // Reached only when neither the opener nor the cache supplied the pupil. A failed or empty
    // answer leaves the title blank, and the guarded pointer covers a screen closed before the
    // answer comes.
    QPointer<ChatViewController> self(this);
    ChatContacts::fetchStudentByGroupId(
        m_chatter, [self](const std::optional<ChatPupilInfo> &pupil, const std::optional<platform::Error> &error) {
            if (self && pupil && !error)
                self->setTitleMessage(pupil->studentName);
        });
}

void ChatViewController::configChatViewControllerUI()
{
    const int width = UIScreenBounds::width();
    // Only type 2 gets the button, because the details screen it opens is made for a group id.
    if (m_chatType == 2) {
        QPointer<ChatViewController> self(this);
        auto *item = new platform::BarButtonItem(platform::imageNamed(QStringLiteral("message_more_icon")), [self] {
            if (self)
                self->rightBarItemAction();
        });
        navigationItem()->setRightBarButtonItem(item);
    }
    m_chatTableView = new platform::TableView(platform::TableView::Style::Plain, view());
    m_chatTableView->setGeometry(0, 0, width, std::max(0, height() - kBarHeight));
    QPointer<ChatViewController> self(this);
    auto *header = m_chatTableView->setRefreshHeader([self] {
        if (self)
            self->loadMoreData();
    });
    header->setLastUpdatedTimeHidden(true);
    m_chatTableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_chatTableView->setDataSource(this);
    m_chatTableView->setDelegate(this);
    m_chatTableView->setBackgroundColor(QColor(238, 238, 238));
    // There is one factory for each identifier that reuseIdentifierFor can return. A new cell type
    // needs an entry in both places, or its rows end up in a text cell.
    m_chatTableView->registerCellFactory(TCDatetimeMessageCell::kReuseIdentifier,
                                         [] { return new TCDatetimeMessageCell; });
    m_chatTableView->registerCellFactory(TCTextMessageCell::kReuseIdentifier, [] { return new TCTextMessageCell; });
    m_chatTableView->registerCellFactory(TCImageMessageCell::kReuseIdentifier, [] { return new TCImageMessageCell; });
    m_chatTableView->registerCellFactory(TCVoiceMessageCell::kReuseIdentifier, [] { return new TCVoiceMessageCell; });
    m_chatTableView->registerCellFactory(TCLocationMessageCell::kReuseIdentifier, [] { return new TCLocationMessageCell; });

    m_inputBar = TCBottomInputBar::inputBarWithSuperVC(this);
    m_inputBar->setDelegate(this);
    // The bar reports only how high its panel is; placing the bar and shortening the list is done
    // here, so both move together.
    connect(m_inputBar, &TCBottomInputBar::panelHeightChanged, this, [this](int panelHeight) {
        layoutForBar(height() - panelHeight - kBarHeight);
    });

    m_noticeView = new TCChatNoticeView(QRect(0, topLayoutGuide(), width, 36), view());
    m_noticeView->setBackgroundAlpha(0.8);
    m_noticeView->setShowSpearLine(false);
    m_noticeView->setDelegate(this);
    m_noticeView->hide();
    // The connection may already be down, or the store full, when the screen opens, and no change
    // would be reported for that, so the banner is set from the present state.
    showBannerForState();
}

void ChatViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutViews();
}

void ChatViewController::layoutViews()
{
    // A resize can arrive before viewDidLoad has created the views.
    if (!m_chatTableView)
        return;
    layoutForBar(height() - m_inputBar->panelHeight() - kBarHeight);
    m_noticeView->setGeometry(0, topLayoutGuide(), width(), 36);
}

// The bar sits on its open panel (the stand-in for the keyboard); the list ends at the bar.
void ChatViewController::layoutForBar(int barTop)
{
    const bool hadRows = !m_dataSource.isEmpty();
    // The list starts under the navigation bar (the phone's automatic insets).
    const int top = topLayoutGuide();
    // With the bar at 400 and a top guide of 64 the list is 336 high. The clamp gives 0 rather
    // than a negative height when an open panel leaves no room.
    m_chatTableView->setGeometry(0, top, width(), std::max(0, barTop - top));
    m_inputBar->setGeometry(m_inputBar->x(), barTop, width(), m_inputBar->height());
    // Scrolls only while a panel is open, to keep the newest message in sight above it; a plain
    // resize leaves the reading position alone. The check for rows keeps the index from becoming
    // -1.
    if (hadRows && m_inputBar->panelHeight() > 0)
        m_chatTableView->scrollToRowAtIndexPath({0, int(m_dataSource.size()) - 1},
                                                platform::TableViewScrollPosition::Bottom, false);
}

void ChatViewController::configChatwell()
{
    auto &kit = platform::ImKit::shared();
    // Removing before adding keeps the screen from being registered with the kit twice.
    kit.removeDelegate(this);
    kit.addDelegate(this);
    // The cast gives null under a plain QCoreApplication, which has no application state to watch.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (application) {
        // Hidden and suspended both count as background. The inactive state matches neither
        // branch, so merely losing the focus marks nothing as read and reloads nothing.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
            else if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                applicationDidEnterBackground();
        });
    }
    // Type 2 opens a group conversation and any other type a plain chat. removeAllMessages makes
    // the same choice, and the two must agree or the screen would change conversation after a
    // clear.
    m_conversation = kit.conversationForChatter(m_chatter, m_chatType == 2 ? platform::ImConversationType::GroupChat
                                                                            : platform::ImConversationType::Chat);
    if (m_conversation)
        m_conversation->markAllMessagesAsRead(true);
}

// Must run on the main thread, as it reads the screen's members. Qt's containers share their data
// until one side changes it, so copying the occupants is cheap, and a later change to
// m_occupantDict does not reach the job that holds this copy.
ChatViewController::BuildContext ChatViewController::buildContext() const
{
    BuildContext context;
    context.chatType = m_chatType;
    context.screenWidth = UIScreenBounds::width();
    context.signedInName = platform::ImKit::shared().loginInfo().value(QStringLiteral("username")).toString();
    context.chatterInfoBuddy = m_chatterInfoBuddy;
    context.occupants = m_occupantDict;
    context.generation = m_generation;
    return context;
}

// On the message queue: rows of a load, shown on the main thread unless the
// screen has moved on meanwhile.
void ChatViewController::showLoaded(const QPointer<ChatViewController> &screen, const QList<platform::ImMessagePtr> &loaded,
                                    const QList<UUMessageCellFramePtr> &rows, const BuildContext &context)
{
    platform::dispatchMain([self = screen, loaded, rows, context] {
        if (!self)
            return;
        // Counted before the generation check, so a load whose rows are dropped still counts as
        // finished.
        ++self->m_finishedLoads;
        if (context.generation != self->m_generation) {
            emit self->rowsChanged();
            return;
        }
        const auto oldCount = self->m_dataSource.size();
        self->m_messages = loaded;
        self->m_dataSource = rows;
        self->m_chatTableView->reloadData();
        const auto newCount = self->m_dataSource.size();
        // Keeps the reader near the old place: with 20 rows before and 41 now, row 41 - 20 - 1 =
        // 20, the last of the 21 new ones, goes to the top. On the first load the old count is 0,
        // and the same sum gives the last row, so the chat opens at its newest message.
        if (newCount > oldCount)
            self->m_chatTableView->scrollToRowAtIndexPath({0, int(newCount - oldCount - 1)},
                                                          platform::TableViewScrollPosition::Top, false);
        emit self->rowsChanged();
    });
}

// The page before the oldest message shown, from that message on (the
// newest page when none is): the rows shown already are neither read nor
// built again.
void ChatViewController::loadMessageData()
{
    if (!m_conversation)
        return;
    const auto conversation = m_conversation;
    const auto context = buildContext();
    QPointer<ChatViewController> self(this);
    std::weak_ptr<RowBuilder> weakBuilder = m_builder;
    m_messageQueue->async([self, weakBuilder, conversation, context] {
        auto builder = weakBuilder.lock();
        if (!builder)
            return;
        // The starting point comes from the queue's own list, not from m_messages. Two quick pulls
        // run one after the other, and the second already sees the page the first one added, so it
        // asks for the page before that.
        const auto oldest = builder->messages.isEmpty() ? nullptr : builder->messages.first();
        const auto older = oldest ? conversation->loadMessageCopies(kPageSize, oldest->timestamp, oldest->messageId)
                                  : conversation->loadMessageCopies(
                                        kPageSize, qint64(double(QDateTime::currentMSecsSinceEpoch()) + 1));
        // At the beginning of the history the rows stay untouched, but the load still counts as
        // finished and rowsChanged is still emitted.
        if (older.isEmpty()) {
            platform::dispatchMain([self] {
                if (self)
                    ++self->m_finishedLoads, emit self->rowsChanged();
            });
            return;
        }
        // The older page goes in front, which keeps the first message the oldest one, as the next
        // load expects. All rows are laid out again because a time row may appear or vanish where
        // the pages meet; the message rows themselves come from the cache.
        builder->messages = older + builder->messages;
        showLoaded(self, builder->messages, builder->layOut(builder->messages, context), context);
    });
}

void ChatViewController::loadMoreData()
{
    loadMessageData();
    // The header closes at once, without waiting for the queue; the rows arrive later through
    // showLoaded.
    if (auto *header = m_chatTableView->refreshHeader())
        header->endRefreshing();
}

// Pass true when names or pictures have changed, as only that discards the cached message rows;
// false just works out the time rows again. Neither reads from the kit, moves the scroll position
// nor counts as a load.
void ChatViewController::reloadData(bool rebuildRows)
{
    const auto context = buildContext();
    QPointer<ChatViewController> self(this);
    std::weak_ptr<RowBuilder> weakBuilder = m_builder;
    m_messageQueue->async([self, weakBuilder, context, rebuildRows] {
        auto builder = weakBuilder.lock();
        if (!builder)
            return;
        const auto messages = builder->messages;
        auto rows = rebuildRows ? builder->format(messages, context) : builder->layOut(messages, context);
        platform::dispatchMain([self, messages, rows, context] {
            // Without the generation check, rows built before a clear would bring the removed
            // messages back.
            if (!self || context.generation != self->m_generation)
                return;
            self->m_messages = messages;
            self->m_dataSource = rows;
            self->m_chatTableView->reloadData();
            emit self->rowsChanged();
        });
    });
}

// Messages that come during one turn of the event loop (a burst the kit
// hands over together) become rows together, with one layout for them all.
void ChatViewController::addMessage(const platform::ImMessagePtr &message)
{
    // The senders pass on whatever the kit returned, so a null message ends here.
    if (!message)
        return;
    // The queue reads a copy: the kit keeps changing the live message here.
    const auto copy = std::make_shared<platform::ImMessage>(*message);
    // The main thread's list gets the message before its row exists, so applicationDidBecomeActive
    // can already mark it as read.
    m_messages.append(copy);
    m_incoming.append(copy);
    // The exchange returns the old flag, so only the first message of a burst posts the call:
    // three messages in one turn lead to one addIncomingMessages with a batch of three.
    if (!std::exchange(m_incomingQueued, true))
        QMetaObject::invokeMethod(this, &ChatViewController::addIncomingMessages, Qt::QueuedConnection);
}

void ChatViewController::addIncomingMessages()
{
    // Flag and list are emptied together, so a message that comes after this starts a new batch
    // and posts its own call.
    m_incomingQueued = false;
    const auto batch = std::exchange(m_incoming, {});
    if (batch.isEmpty())
        return;
    const auto context = buildContext();
    QPointer<ChatViewController> self(this);
    std::weak_ptr<RowBuilder> weakBuilder = m_builder;
    m_messageQueue->async([self, weakBuilder, batch, context] {
        auto builder = weakBuilder.lock();
        if (!builder)
            return;
        QList<UUMessageCellFramePtr> rows;
        for (const auto &copy : batch) {
            // A page loaded after the send may already hold it: one row per message.
            if (builder->rowOf.contains(copy->messageId))
                continue;
            builder->messages.append(copy);
            // Uses formatMessage rather than layOut, so the time marker carries on from the last
            // message and the batch gets a time row only after a long enough gap. The rows before
            // it are left alone.
            rows += builder->formatMessage(copy, context);
        }
        if (rows.isEmpty())
            return;
        platform::dispatchMain([self, rows, context] {
            if (!self || context.generation != self->m_generation)
                return;
            // Only the new rows are posted, and they are appended, so this relies on the queue's
            // posts reaching the main thread in the order they were made.
            self->m_dataSource += rows;
            self->m_chatTableView->reloadData();
            self->m_chatTableView->scrollToRowAtIndexPath({0, int(self->m_dataSource.size()) - 1},
                                                          platform::TableViewScrollPosition::Bottom, true);
            emit self->rowsChanged();
        });
    });
}

// The ids are copied out on the calling thread because the kit goes on changing live messages
// there. The job holds its own conversation pointer, so it does not matter if m_conversation is
// replaced before it runs.
void ChatViewController::markMessagesAsRead(const QList<platform::ImMessagePtr> &messages)
{
    const auto conversation = m_conversation;
    if (!conversation)
        return;
    QStringList ids;
    for (const auto &message : messages)
        ids.append(message->messageId);
    m_messageQueue->async([conversation, ids] {
        for (const auto &id : ids)
            conversation->markMessageWithIdAsRead(id);
    });
}

// Works in two steps: the kit gives the members' messaging names, then ChatContacts gives the
// records behind them. If either fails, the dictionary and the rows stay as they were. A record
// without a messaging name is skipped, since that name in lower case is the key the rows search
// by.
void ChatViewController::fetchOccupantList()
{
    if (m_chatter.isEmpty())
        return;
    QPointer<ChatViewController> self(this);
    platform::ImKit::shared().asyncFetchOccupantList(
        m_chatter, [self](const QStringList &occupants, const std::optional<platform::Error> &error) {
            if (!self || error)
                return;
            ChatContacts::fetchBuddyByEmchatNames(
                occupants, [self](const QList<ChatBuddyInfo> &records, const std::optional<platform::Error> &error) {
                    if (!self || error)
                        return;
                    QHash<QString, ChatBuddyInfo> members;
                    for (const auto &record : records)
                        if (!record.chatUserName.isEmpty())
                            members.insert(record.chatUserName.toLower(), record);
                    self->m_occupantDict = members;
                    self->reloadData(true); // the rows name the members
                });
        });
}

// Takes over the chat screen: it is pushed on the first navigation controller found at the list or
// up its chain of parents, and deleted when there is none. Callers must not count on the pointer
// being valid afterwards.
void ChatViewController::openFrom(platform::ViewController *list, ChatViewController *chat)
{
    chat->setHidesBottomBarWhenPushed(true);
    platform::NavigationController *navigation = list->navigationController();
    for (auto *parent = list->parentViewController(); !navigation && parent; parent = parent->parentViewController())
        navigation = parent->navigationController();
    if (navigation)
        navigation->pushViewController(chat, true);
    else
        delete chat;
}

// The result is nested: "weichat" holds "visitor", which holds the fields. An empty nick or login
// is left out, so the visitor map can be empty, and a login fills both "phone" and "description".
QVariantMap ChatViewController::getWeiChat()
{
    QVariantMap visitor;
    const auto myself = UserModel::restoreMyself();
    if (myself && !myself->nick.isEmpty())
        visitor.insert(QStringLiteral("userNickname"), myself->nick);
    const QString login = Preference::defaultPreference().orbitCampusUserId();
    if (!login.isEmpty()) {
        visitor.insert(QStringLiteral("phone"), login);
        visitor.insert(QStringLiteral("description"), QStringLiteral("云苑账号：%1").arg(login));
    }
    return {{QStringLiteral("weichat"), QVariantMap{{QStringLiteral("visitor"), visitor}}}};
}

// Needs a logged-in kit as well as a connection state other than 1, the state for which the banner
// shows notice 1. A refusal has already told the user why, so callers simply return.
bool ChatViewController::passesSendGate()
{
    if (platform::ImKit::shared().isLoggedIn() && ShellHooks::chatwellConnectionState() != 1)
        return true;
    showConnectionStateMessage();
    return false;
}

void ChatViewController::showConnectionStateMessage()
{
    showMessageWithHUD(kCannotSendText);
    if (auto *focus = QApplication::focusWidget())
        focus->clearFocus();
}

// The visitor details go out once for each screen: the first call returns them and later calls
// return an empty map. The flag is set on asking, not on delivery, so the senders call this only
// after passesSendGate; a refused message would otherwise use the details up.
QVariantMap ChatViewController::nextExt()
{
    if (m_hasSendExtInfo)
        return {};
    m_hasSendExtInfo = true;
    return getWeiChat();
}

void ChatViewController::TCInputBottomBarSendMessage(TCBottomInputBar *, const QString &text)
{
    // Characters XML cannot carry never leave the phone; what remains is what is sent.
    if (platform::XmppConnection::xmlSafe(text).trimmed().isEmpty() || !passesSendGate())
        return;
    // m_chatter takes over when the kit gave no conversation. The other senders choose the
    // recipient in the same way.
    const QString to = m_conversation ? m_conversation->chatter() : m_chatter;
    addMessage(ChatSendHelper::sendTextMessageWithString(text, to, sendMessageType(), false, nextExt()));
}

void ChatViewController::TCInputBottomBarSendPicture(TCBottomInputBar *, const QImage &image)
{
    if (!passesSendGate())
        return;
    const QString to = m_conversation ? m_conversation->chatter() : m_chatter;
    addMessage(ChatSendHelper::sendImageMessageWithImage(image, to, sendMessageType(), false, nextExt()));
}

void ChatViewController::TCInputBottomBarSendAudioMessage(TCBottomInputBar *, const platform::ImMessageBody &voice)
{
    if (!passesSendGate())
        return;
    const QString to = m_conversation ? m_conversation->chatter() : m_chatter;
    addMessage(ChatSendHelper::sendVoice(voice, to, sendMessageType(), false, nextExt()));
}

void ChatViewController::TCInputBottomBarSendLocation(TCBottomInputBar *, double latitude, double longitude,
                                                      const QString &address)
{
    if (!passesSendGate())
        return;
    const QString to = m_conversation ? m_conversation->chatter() : m_chatter;
    addMessage(ChatSendHelper::sendLocationLatitude(latitude, longitude, address, to, sendMessageType(), false,
                                                    nextExt()));
}

void ChatViewController::ChatNoticeViewClicked(TCChatNoticeView *view)
{
    if (view && view->messageType() == 3)
        return; // signing in again frees no space
    // Notices 1 and 2 both lead here: signing in again is the answer to a lost connection and to a
    // login from another device alike.
    ShellHooks::reloginChatwelliServer();
}

int ChatViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *ChatViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                   const platform::IndexPath &indexPath)
{
    const auto &row = m_dataSource.at(indexPath.row);
    // The cast requires that each factory registered for this table makes a TCBaseMessageCell.
    auto *cell = static_cast<TCBaseMessageCell *>(tableView->dequeueReusableCell(reuseIdentifierFor(row->cellType())));
    if (!cell)
        cell = new TCTextMessageCell; // a kind whose cell is not built in
    // Catches up on rows built before the occupants arrived. The model is shared with the
    // builder's cached row, so a picture filled in here survives a later layOut, and once the
    // address is set this step is skipped for that row.
    if (m_chatType == 2 && row->message() && row->message()->headImageURL.isEmpty() && row->message()->message) {
        const auto member = m_occupantDict.constFind(row->message()->message->groupSenderName.toLower());
        if (member != m_occupantDict.constEnd()) {
            row->message()->nickName = member->nick;
            row->message()->headImageURL = ChatContacts::pictureUrl(member->picturePath);
        }
    }
    cell->setMessageFrameModel(row);
    cell->setSuperViewController(this);
    // Time rows carry no message and therefore have no delivery state to show.
    if (row->message())
        cell->setDeliveryState(deliveryStateOf(*row->message()));
    // Cells are reused, so this runs again and again for the same cell. Without the unique
    // connection one tap would resend the message several times.
    connect(cell, &TCBaseMessageCell::resendTapped, this, &ChatViewController::resendMessage, Qt::UniqueConnection);
    return cell;
}

qreal ChatViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    return m_dataSource.at(indexPath.row)->cellHeight();
}

void ChatViewController::voiceMessageCellMessageViewClickedWithMessage(TCVoiceMessageCell *cell,
                                                                       const MessageModelPtr &message)
{
    auto *device = EMCDDeviceManager::sharedInstance();
    // One voice message plays at a time: the running one is stopped and its flag cleared before
    // the tapped one starts. Tapping the one that is playing therefore starts it again from here.
    if (m_isPlayingAudio) {
        device->stopPlaying();
        if (m_playingModel)
            m_playingModel->isPlaying = false;
        m_playingModel.reset();
    }
    if (!message)
        return;
    m_playingModel = message;
    message->isPlaying = true;
    m_isPlayingAudio = true;
    device->enableProximitySensor();
    if (cell)
        cell->startAnimating();
    QPointer<ChatViewController> self(this);
    device->asyncPlayingWithPath(message->messageBody.localPath, [self, message](std::optional<platform::Error>) {
        // Ended, failed or refused alike: the flags clear and the rows show it.
        message->isPlaying = false;
        // The model's flag is cleared before this check because the callback shares ownership of
        // the model, which can outlive the screen.
        if (!self)
            return;
        // The end of a stopped message may be reported after another has started, so the screen's
        // fields are cleared only while they still belong to this message.
        if (self->m_playingModel == message) {
            self->m_playingModel.reset();
            self->m_isPlayingAudio = false;
        }
        self->m_chatTableView->reloadData();
        EMCDDeviceManager::sharedInstance()->disableProximitySensor();
    });
}

void ChatViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    m_inputBar->endEditing();
}

void ChatViewController::scrollViewWillBeginDragging(platform::ScrollView *)
{
    m_inputBar->endEditing();
}

void ChatViewController::didReceiveMessage(const platform::ImMessagePtr &message)
{
    // The kit's call is not limited to this conversation, so messages of other chats are turned
    // away here. The names are compared exactly, case included.
    if (!message || !m_conversation || message->conversationChatter != m_conversation->chatter())
        return;
    addMessage(message);
    // A message that comes in the background is added but stays unread; applicationDidBecomeActive
    // marks it when the user returns.
    if (isApplicationActive())
        markMessagesAsRead({message});
}

int ChatViewController::deliveryStateOf(const MessageModel &model) const
{
    // A state stored in m_deliveryStates wins over the model's own. Rows are built from copies
    // that the kit no longer updates, so a later state reaches the cell only through this map.
    return m_deliveryStates.value(model.messageId(), model.status());
}

void ChatViewController::didSendMessage(const platform::ImMessagePtr &message, const std::optional<platform::Error> &)
{
    if (!message || !m_conversation || message->conversationChatter != m_conversation->chatter())
        return;
    // Success and failure take the same path, since the message's deliveryState already tells them
    // apart. The entry is keyed by id and also serves a row that is built later.
    m_deliveryStates.insert(message->messageId, int(message->deliveryState));
    m_chatTableView->reloadData();
    emit rowsChanged();
}

void ChatViewController::resendMessage(const QString &messageId)
{
    if (!passesSendGate())
        return;
    const auto message = platform::ImKit::shared().asyncResendMessage(messageId);
    if (!message)
        return;
    // The state is stored under the same id, so the existing row shows the new attempt and no
    // second row is added.
    m_deliveryStates.insert(messageId, int(message->deliveryState));
    m_chatTableView->reloadData();
    emit rowsChanged();
}

// State 0 hides the banner unless the message store is full, which then becomes the notice to
// show. State 1 shows notice 1, and any other value leaves the banner as it is.
void ChatViewController::didConnectionStateChanged(int connectionState)
{
    if (connectionState == 0) {
        if (platform::ImKit::shared().isMessageStoreFull()) {
            m_noticeView->setMessageType(3);
            m_noticeView->show();
            m_noticeView->raise();
        } else {
            m_noticeView->hide();
        }
    } else if (connectionState == 1) {
        m_noticeView->setMessageType(1);
        m_noticeView->show();
        m_noticeView->raise();
    }
}

void ChatViewController::didLoginFromOtherDevice()
{
    // The fact is stored in the shell and not just shown, so showBannerForState can bring the
    // notice back when this screen reappears or another chat is opened.
    ShellHooks::setIsLoginFromOtherDevice(true);
    m_noticeView->setMessageType(2);
    m_noticeView->show();
    m_noticeView->raise();
}

void ChatViewController::didChangeMessageStoreFull(bool)
{
    // The reported value is not used directly, because a lost connection or a login from another
    // device ranks above a full store and has to keep its notice.
    showBannerForState();
}

// Shows a single notice, with the order of the tests as its rank: connection state 1, then a login
// from another device, then a full store. With the connection down and the store full, for
// instance, notice 1 is shown.
void ChatViewController::showBannerForState()
{
    if (ShellHooks::chatwellConnectionState() == 1) {
        m_noticeView->setMessageType(1);
    } else if (ShellHooks::isLoginFromOtherDevice()) {
        m_noticeView->setMessageType(2);
    } else if (platform::ImKit::shared().isMessageStoreFull()) {
        // Lines that come meanwhile wait on the server: the teacher learns why none shows.
        m_noticeView->setMessageType(3);
    } else {
        m_noticeView->hide();
        return;
    }
    m_noticeView->show();
    m_noticeView->raise();
}

void ChatViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The shell's state can change while another screen is in front, so the banner is worked out
    // again at each appearance.
    showBannerForState();
}

void ChatViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
}

void ChatViewController::viewLayoutGuidesChanged()
{
    BaseViewController::viewLayoutGuidesChanged();
    // The list and the banner both start at the top layout guide, so they have to be placed again
    // when it moves.
    layoutViews();
}

void ChatViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // Ends the input so that it does not stay active behind the screen that comes next.
    m_inputBar->endEditing();
}

void ChatViewController::applicationDidEnterBackground()
{
    if (m_conversation)
        m_conversation->markAllMessagesAsRead(true);
}

void ChatViewController::applicationDidBecomeActive()
{
    // Marks what came in while the application was in the background, which didReceiveMessage left
    // unread. The whole list is passed, so messages already read are marked again.
    markMessagesAsRead(m_messages);
    reloadData(false);
}

void ChatViewController::rightBarItemAction()
{
    // The details screen reports a cleared history to its "delegate" through
    // removeAllMessageWithChatGroupInfoViewController.
    auto *details = ScreenRegistry::make(kGroupInfoClass, {{QStringLiteral("groupId"), m_chatter},
                                                           {QStringLiteral("delegate"), QVariant::fromValue<QObject *>(this)}});
    // The registry can answer with null, in which case the tap has no effect.
    if (!details)
        return;
    if (auto *navigation = navigationController())
        navigation->pushViewController(details, true);
}

void ChatViewController::removeAllMessageWithChatGroupInfoViewController(QObject *)
{
    removeAllMessages();
}

void ChatViewController::removeAllMessages()
{
    // The history is gone from the kit: the rows and the loaded messages go with it.
    m_conversation = platform::ImKit::shared().conversationForChatter(
        m_chatter, m_chatType == 2 ? platform::ImConversationType::GroupChat : platform::ImConversationType::Chat);
    // Raised before the clean-up is queued: a job still running carries the old number, so its
    // rows are dropped when they reach the main thread.
    ++m_generation;
    m_messages.clear();
    m_dataSource.clear();
    std::weak_ptr<RowBuilder> weakBuilder = m_builder;
    // The builder belongs to the queue and must not be touched from here. As a queued job, the
    // clean-up runs after the work already waiting and before any later load, which then starts
    // from an empty list.
    m_messageQueue->async([weakBuilder] {
        if (auto builder = weakBuilder.lock()) {
            // Without this the first message after the clear would be measured against a time row
            // that is no longer shown, and might get none of its own.
            builder->lastPrintTime.reset();
            builder->messages.clear();
            builder->rowOf.clear();
        }
    });
    m_chatTableView->reloadData();
    emit rowsChanged();
}
