#include "chat/ConversationsViewController.h"

#include "chat/ChatViewController.h"
#include "chat/ConversationCell.h"
#include "chat/Emoji.h"
#include "chat/OCChatwelli.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/im/ImKit.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "service/Preference.h"
#include "ui/ShellHooks.h"
#include "ui/UIScreenBounds.h"
#include "util/NSDateCategory.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kChatwellLoginChange = QStringLiteral("chatwell.login.change");
const QString kFriendInfoNotification = QStringLiteral("get.chatwell.friend.info");
const QString kPlaceholder = QStringLiteral("teacherholderImage");

QWidget *makeEmptyView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QVBoxLayout(view);
    layout->addStretch();
    auto *image = new QLabel(view);
    image->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("empty_list_common_icon"))));
    image->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(ConversationsViewController::kEmptyTitle, view);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(UIScreenBounds::systemFont(15));
    title->setStyleSheet(QStringLiteral("color: rgb(245, 148, 148);"));
    layout->addWidget(image);
    layout->addWidget(title);
    layout->addStretch();
    // Lifted above the middle: 100 points on tall screens, 50 on small ones.
    const int lift = UIScreenBounds::height() >= 568 ? 100 : 50;
    layout->setContentsMargins(0, 0, 0, 2 * lift);
    return view;
}

QString timeText(const platform::ImMessagePtr &latest)
{
    if (!latest)
        return QString(QLatin1String(""));
    const auto date = QDateTime::fromSecsSinceEpoch(latest->timestamp / 1000);
    return NSDateCategory::dateDescriptionForConversation(date);
}

} // namespace

ConversationsViewController::ConversationsViewController(QWidget *parent) : BaseViewController(parent) {}

ConversationsViewController::~ConversationsViewController()
{
    unregisterNotifications();
}

QString ConversationsViewController::kindLabel(int bodyKind)
{
    switch (bodyKind) {
    case 2: return QStringLiteral("[图片]");
    case 3: return QStringLiteral("[视频]");
    case 4: return QStringLiteral("[位置]");
    case 5: return QStringLiteral("[语音]");
    default: return {};
    }
}

void ConversationsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ConversationsViewController { background: rgb(238, 238, 238); }"));
    setAttribute(Qt::WA_StyledBackground);
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, view());
    m_tableView->setBackgroundColor(QColor(238, 238, 238));
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(65);
    m_tableView->registerCellFactory(ConversationCell::kReuseIdentifier, [] { return new ConversationCell; });
    m_emptyView = makeEmptyView(nullptr);
    m_tableView->setEmptyView(m_emptyView);
    m_noticeView = new TCChatNoticeView(QRect(0, 0, UIScreenBounds::width(), kBannerHeight));
    m_noticeView->setShowSpearLine(true);
    m_noticeView->setDelegate(this);
    resizeEvent(nullptr);
    hideBanner();

    platform::ImKit::shared().loadAllConversationsFromDatabase();
    removeEmptyConversationsFromDB();
    registerNotifications();
    auto &kit = platform::ImKit::shared();
    if (!kit.isLoggedIn()) {
        auto &preference = Preference::defaultPreference();
        const QString name = preference.chatwelliUserId();
        const QString password = preference.chatwelliPassword();
        if (!name.isEmpty() && !password.isEmpty())
            ShellHooks::loginChatwell(name, password);
    }
    refreshDataSource();
}

void ConversationsViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (!m_tableView)
        return;
    // Under the bar, above the tab bar: the screen's own guides when it has them.
    const QRect area = contentRect().isEmpty() ? rect() : contentRect();
    m_tableView->setGeometry(area);
    // The banner's own flag, not its visibility: the table shows whatever it
    // is given as its header, so a hidden banner would come back full height.
    m_noticeView->resize(area.width(), m_bannerShown ? kBannerHeight : 0);
}

void ConversationsViewController::viewLayoutGuidesChanged()
{
    BaseViewController::viewLayoutGuidesChanged();
    resizeEvent(nullptr);
}

void ConversationsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    removeEmptyConversationsFromDB();
    refreshDataSource();
    if (ShellHooks::isLoginFromOtherDevice())
        showBanner(2);
    if (ShellHooks::chatwellConnectionState() == 1)
        showBanner(1);
    else if (!ShellHooks::isLoginFromOtherDevice())
        hideBanner();
}

void ConversationsViewController::registerNotifications()
{
    unregisterNotifications();
    QPointer<ConversationsViewController> self(this);
    auto &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kChatwellLoginChange, [self](const platform::Notification &notification) {
        if (self && (platform::ImKit::shared().isAutoLoginEnabled() || notification.object.toBool()))
            self->hideBanner();
    });
    center.addObserver(this, kFriendInfoNotification, [self](const platform::Notification &) {
        if (self)
            self->refreshDataSource();
    });
    platform::ImKit::shared().addDelegate(this);
}

void ConversationsViewController::unregisterNotifications()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::ImKit::shared().removeDelegate(this);
}

void ConversationsViewController::removeEmptyConversationsFromDB()
{
    QStringList chatters;
    for (const auto &conversation : platform::ImKit::shared().conversations()) {
        if (!conversation->latestMessage() || conversation->conversationType() == platform::ImConversationType::ChatRoom)
            chatters.append(conversation->chatter());
    }
    if (!chatters.isEmpty())
        platform::ImKit::shared().removeConversationsByChatters(chatters, true);
}

qint64 ConversationsViewController::timeOf(const QString &chatter) const
{
    const auto state = m_rows.constFind(chatter);
    return state != m_rows.constEnd() && state->latest ? state->latest->timestamp : 0;
}

int ConversationsViewController::rowOf(const QString &chatter) const
{
    for (int row = 0; row < m_dataSource.size(); ++row) {
        if (m_dataSource.at(row)->chatter() == chatter)
            return row;
    }
    return -1;
}

bool ConversationsViewController::listedBefore(const platform::ImConversationPtr &conversation, qint64 time,
                                               const QString &chatter) const
{
    const qint64 own = timeOf(conversation->chatter());
    return own != time ? own > time : conversation->chatter() < chatter;
}

void ConversationsViewController::refreshDataSource()
{
    m_dataSource.clear();
    m_rows.clear();
    for (const auto &conversation : platform::ImKit::shared().conversations()) {
        if (conversation->chatter() == kExpertAccount)
            continue;
        m_rows.insert(conversation->chatter(), {conversation->latestMessage(), -1});
        m_dataSource.append(conversation);
    }
    std::sort(m_dataSource.begin(), m_dataSource.end(),
              [this](const auto &a, const auto &b) { return listedBefore(a, timeOf(b->chatter()), b->chatter()); });
    if (m_tableView)
        m_tableView->reloadData();
}

// Once a turn however many messages came: only the rows of the conversations
// that changed are read again and moved to their place, and only the rows on
// screen between their old and new places are drawn again. The list reloaded
// and recounted every conversation each turn, which made most of a burst's
// work on the main thread.
void ConversationsViewController::didUpdateConversations(const QStringList &chatters)
{
    const auto shownBefore = m_dataSource;
    int first = int(m_dataSource.size());
    int last = -1;
    bool moved = false;
    for (const auto &chatter : chatters) {
        if (chatter == kExpertAccount)
            continue;
        const int from = rowOf(chatter);
        if (from < 0) {
            // Not listed yet: the list is read again with it in.
            refreshDataSource();
            return;
        }
        const auto conversation = m_dataSource.takeAt(from);
        auto &state = m_rows[chatter];
        state.latest = conversation->latestMessage();
        state.unread = conversation->unreadMessagesCount();
        const qint64 time = timeOf(chatter);
        const auto place = std::partition_point(m_dataSource.cbegin(), m_dataSource.cend(),
                                                [&](const auto &row) { return listedBefore(row, time, chatter); });
        const int to = int(place - m_dataSource.cbegin());
        m_dataSource.insert(to, conversation);
        moved = moved || to != from;
        first = std::min({first, from, to});
        last = std::max({last, from, to});
    }
    if (!m_tableView || last < 0)
        return;
    // A row swiped open must not slide under another conversation's delete.
    if (moved)
        m_tableView->closeSwipe();
    for (const auto &path : m_tableView->indexPathsForVisibleRows()) {
        if (path.row < first || path.row > last)
            continue;
        if (auto *cell = static_cast<ConversationCell *>(m_tableView->cellForRowAtIndexPath(path)))
            configureCell(cell, path.row, shownBefore.value(path.row) == m_dataSource.at(path.row));
    }
}

// The banner stays the table's header for the screen's life (the table owns
// its header); hidden it takes no room. The table lays its rows out below the
// header's height, so the rows move down while it shows and back up after.
void ConversationsViewController::showBanner(int type)
{
    m_bannerShown = true;
    m_noticeView->setMessageType(type);
    m_noticeView->resize(m_tableView->width(), kBannerHeight);
    m_tableView->setTableHeaderView(m_noticeView);
    m_noticeView->show();
    m_tableView->reloadData();
}

void ConversationsViewController::hideBanner()
{
    m_bannerShown = false;
    m_noticeView->resize(m_tableView->width(), 0);
    m_tableView->setTableHeaderView(m_noticeView); // shows what it is given
    m_noticeView->hide();
    m_tableView->reloadData();
}

void ConversationsViewController::fetchStudentByGroupId(const QString &groupId)
{
    const QString key = groupId.toLower();
    if (m_fetching.contains(key))
        return;
    m_fetching.insert(key);
    QPointer<ConversationsViewController> self(this);
    ChatContacts::fetchStudentByGroupId(groupId, [self, key](const std::optional<ChatPupilInfo> &pupil,
                                                             const std::optional<platform::Error> &error) {
        if (!self)
            return;
        self->m_fetching.remove(key);
        if (pupil && !error) {
            self->m_studentDict.insert(key, *pupil);
            self->m_tableView->reloadData();
        }
    });
}

void ConversationsViewController::fetchUserInfo(const QString &chatter)
{
    const QString key = chatter.toLower();
    if (m_fetching.contains(key))
        return;
    // Kept in the set after the answer: a name the school does not know is
    // not asked for again on every redraw.
    m_fetching.insert(key);
    if (const auto &known = OCChatwelliCache::defaultCache().userModelDict(); known && known->contains(key)) {
        const auto &record = known->value(key);
        m_userDict.insert(key, {record.nick, record.picturePath});
        return;
    }
    QPointer<ConversationsViewController> self(this);
    OCChatwelli::requestOtherUserInfo(
        {chatter},
        [self, key](const QHash<QString, CDChatwelliUserModel> &users) {
            if (!self)
                return;
            for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
                if (it.key().toLower() == key && !it->nick.isEmpty()) {
                    self->m_userDict.insert(key, {it->nick, it->picturePath});
                    self->m_tableView->reloadData();
                }
            }
        },
        [](const platform::Error &) {});
}

int ConversationsViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *ConversationsViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                            const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<ConversationCell *>(tableView->dequeueReusableCell(ConversationCell::kReuseIdentifier));
    configureCell(cell, indexPath.row);
    return cell;
}

void ConversationsViewController::configureCell(ConversationCell *cell, int row, bool sameConversation)
{
    const auto &conversation = m_dataSource.at(row);
    if (!sameConversation)
        configureIdentity(cell, conversation);
    auto &state = m_rows[conversation->chatter()];
    const auto &latest = state.latest;
    cell->timestampLabel()->setText(timeText(latest));
    if (latest && !latest->bodies.isEmpty()) {
        const auto &body = latest->bodies.last();
        if (body.type == platform::ImBodyType::Text)
            cell->setSummary(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body.text), false);
        else
            cell->setSummary(kindLabel(int(body.type)), true);
    } else {
        cell->setSummary({}, false);
    }
    if (state.unread < 0)
        state.unread = conversation->unreadMessagesCount();
    cell->setBadgeValue(state.unread);
}

void ConversationsViewController::configureIdentity(ConversationCell *cell,
                                                    const platform::ImConversationPtr &conversation)
{
    const QString chatter = conversation->chatter();
    QString name = chatter;
    QString photo;
    if (conversation->conversationType() == platform::ImConversationType::GroupChat) {
        const auto pupil = m_studentDict.constFind(chatter.toLower());
        if (pupil == m_studentDict.constEnd()) {
            fetchStudentByGroupId(chatter);
        } else {
            photo = pupil->photoPath;
            if (!pupil->studentName.isEmpty())
                name = pupil->studentName;
        }
    } else {
        auto buddy = buddyFor(chatter);
        if (!buddy) {
            // A record kept from an earlier lookup is taken at once: nothing
            // redraws the row for it later.
            fetchUserInfo(chatter);
            buddy = buddyFor(chatter);
        }
        if (buddy) {
            photo = buddy->picturePath;
            if (!buddy->nick.isEmpty())
                name = buddy->nick;
        }
    }
    // Every field is set again: a reused row never keeps another conversation's.
    cell->nicknameLabel()->setText(name);
    const QImage placeholder = platform::imageNamed(kPlaceholder);
    const QUrl url = ChatContacts::pictureUrl(photo);
    if (url.isEmpty()) {
        cell->cellImageView()->cancelCurrentImageLoad();
        cell->cellImageView()->setImage(placeholder);
    } else {
        cell->cellImageView()->setImageWithURL(url, placeholder);
    }
}

bool ConversationsViewController::canEditRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return true;
}

void ConversationsViewController::commitEditingStyle(platform::TableView *tableView,
                                                     platform::TableViewCellEditingStyle style,
                                                     const platform::IndexPath &indexPath)
{
    if (style != platform::TableViewCellEditingStyle::Delete || indexPath.row >= m_dataSource.size())
        return;
    const auto conversation = m_dataSource.takeAt(indexPath.row);
    platform::ImKit::shared().removeConversationByChatter(conversation->chatter(), true);
    tableView->deleteRowsAtIndexPaths({indexPath}, platform::TableViewRowAnimation::Fade);
}

std::optional<ChatBuddyInfo> ConversationsViewController::buddyFor(const QString &chatter) const
{
    if (auto buddy = ChatContacts::teacherBuddy(chatter))
        return buddy;
    // Parents are not in the staff cache: their record is the one fetched for the row.
    const auto user = m_userDict.constFind(chatter.toLower());
    if (user == m_userDict.constEnd())
        return std::nullopt;
    return ChatBuddyInfo{chatter, user->first, user->second, {}, 0};
}

void ConversationsViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row >= m_dataSource.size())
        return;
    const auto &conversation = m_dataSource.at(indexPath.row);
    auto *chat = new ChatViewController;
    chat->setChatter(conversation->chatter());
    if (conversation->conversationType() == platform::ImConversationType::GroupChat) {
        chat->setChatType(2);
        chat->setChatterStudentInfo(ChatContacts::groupStudent(conversation->chatter()));
    } else {
        chat->setChatType(0);
        // The record the row was drawn from gives the chat its title and photo.
        chat->setChatterInfoBuddy(buddyFor(conversation->chatter()));
    }
    ChatViewController::openFrom(this, chat);
}

void ConversationsViewController::ChatNoticeViewClicked(TCChatNoticeView *)
{
    ShellHooks::reloginChatwelliServer();
}

void ConversationsViewController::didConnectionStateChanged(int connectionState)
{
    if (connectionState == 0)
        hideBanner();
    else if (connectionState == 1)
        showBanner(1);
}

void ConversationsViewController::didLoginFromOtherDevice()
{
    ShellHooks::setIsLoginFromOtherDevice(true);
    showBanner(2);
}

void ConversationsViewController::didUpdateConversationList()
{
    refreshDataSource();
}

void ConversationsViewController::didFinishedReceiveOfflineMessages(const QList<platform::ImMessagePtr> &)
{
    refreshDataSource();
}

void ConversationsViewController::didRemovedByBuddy(const QString &username)
{
    platform::ImKit::shared().removeConversationByChatter(username, true);
    refreshDataSource();
}

void ConversationsViewController::didUpdateBuddyList(const QList<platform::ImBuddy> &changedBuddies, bool isAdd)
{
    if (isAdd)
        return;
    const QStringList names = platform::ImBuddy::usernames(changedBuddies);
    if (names.isEmpty())
        return;
    platform::ImKit::shared().removeConversationsByChatters(names, true);
    refreshDataSource();
}
