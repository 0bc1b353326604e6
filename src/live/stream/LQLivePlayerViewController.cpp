/*
 * Plays a lesson's live stream and runs its chat room around it. viewDidLoad builds the widgets,
 * gives the player its URL and joins the room; once the join succeeds the page asks to be counted
 * as a viewer, and the destructor takes that back and leaves. Chat, arrivals, departures and likes
 * travel as command messages told apart by "type", and lineOf turns them into rows, barrage texts
 * or hearts. Counts come from HTTP answers and are written into the shared m_liveRadioModel. One
 * set of widgets serves both orientations, arranged by layoutForOrientation.
 */
#include "live/stream/LQLivePlayerViewController.h"

#include "live/classroom/LQBarrageRenderManager.h"
#include "live/classroom/LQFlyHeartsView.h"
#include "live/classroom/LiveChatLines.h"
#include "live/classroom/LQLivingClassroomMessageCell.h"
#include "live/classroom/LiveRoomLook.h"
#include "live/stream/LQLiveDisscussItemCell.h"

#include "chat/ChatContacts.h"
#include "chat/ChatSendHelper.h"
#include "chat/MessageModel.h"
#include "chat/OCChatwelli.h"
#include "live/LiveLook.h"
#include "platform/foundation/Reachability.h"
#include "platform/kits/im/ImKit.h"
#include "platform/kits/live/LivePlayerManager.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/UserModel.h"
#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using liveroomlook::imageButton;
using liveroomlook::imageWidget;
using liveroomlook::whiteLabel;

namespace {

constexpr int kToolBarHeight = 45;
constexpr int kPlayerBarHeight = 40;
constexpr int kLandBarHeight = 42;
constexpr int kMaxSilentRetries = 3;

// Cut to `units` UTF-16 units without leaving half a surrogate pair.
QString cutUnits(const QString &text, int units)
{
    if (text.size() <= units)
        return text;
    int end = units;
    // A high surrogate at the end has its partner beyond the cut. With units 5 and an emoji at
    // indexes 4 and 5, end drops to 4 and the emoji goes as a whole. For a longer text units must
    // be at least 1.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// Empty when no user is stored; the senders below then leave "nick" out of the message.
QString ownNick()
{
    const auto user = UserModel::restoreMyself();
    return user ? user->nick : QString();
}

QLineEdit *makeInputField(QWidget *parent, bool white)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(QStringLiteral("说点什么吧~"));
    field->setFont(UIScreenBounds::systemFont(15));
    field->setTextMargins(5, 0, 0, 0);
    field->setStyleSheet(white ? QStringLiteral("QLineEdit { border: none; border-radius: 5px; background: white; color: black; }")
                               : QStringLiteral("QLineEdit { border: 1px solid rgb(241, 241, 241); border-radius: 5px; "
                                                "background: white; color: black; }"));
    return field;
}

// The callback holds just the room's id, so it works after the page is gone. It ignores the
// outcome: the conversation is removed even if leaving failed.
void leaveRoom(const QString &roomId)
{
    platform::ImKit::shared().asyncLeaveChatroom(roomId, [roomId](const auto &) {
        platform::ImKit::shared().removeConversationByChatter(roomId, true);
    });
}

// Leaves a room once a last message to it has gone out (the kit sends in the
// background; leaving first would make the room refuse it), or after a
// while if the kit never says.
class LeaveAfterSend final : public QObject, public platform::ImChatManagerDelegate
{
public:
    // Held by the kit, so one still waiting when the app quits goes with it;
    // by then the kit's delegates are gone.
    LeaveAfterSend(QString messageId, QString roomId)
        : QObject(&platform::ImKit::shared())
        , m_messageId(std::move(messageId))
        , m_roomId(std::move(roomId))
    {
        platform::ImKit::shared().addDelegate(this);
        // QObject emits destroyed before it deletes its children, so m_done is already set when
        // the kit takes this object down with it, and the destructor does not call into a kit that
        // is being torn down.
        connect(&platform::ImKit::shared(), &QObject::destroyed, this, [this] { m_done = true; });
        // Five seconds at most. With this as context the timer is dropped if the object goes
        // first.
        QTimer::singleShot(5000, this, [this] { finish(); });
    }
    ~LeaveAfterSend() override
    {
        // Reached with m_done unset just when the object is deleted before finish has run.
        if (!m_done)
            platform::ImKit::shared().removeDelegate(this);
    }

    void didSendMessage(const platform::ImMessagePtr &message, const std::optional<platform::Error> &) override
    {
        // The kit reports other messages here too, hence the comparison. The error is ignored,
        // since a goodbye that failed is over as well and nothing is left to wait for.
        if (message && message->messageId == m_messageId)
            finish();
    }

private:
    void finish()
    {
        // The send report and the timer can both get here; the first one leaves the room and the
        // second does nothing.
        if (m_done)
            return;
        m_done = true;
        platform::ImKit::shared().removeDelegate(this);
        leaveRoom(m_roomId);
        // Not a plain delete, because finish may be running inside the kit's own call to this
        // delegate.
        deleteLater();
    }

    QString m_messageId;
    QString m_roomId;
    // Set once the kit no longer needs to be told to drop this delegate, either by finish or by
    // the kit's own end.
    bool m_done = false;
};

} // namespace

// The chat room as the page joined it. It outlives the page: a join that
// answers after the page has gone still has to leave the room.
struct LQLivePlayerViewController::RoomState
{
    QString roomId;
    // True from the request until its answer; during that time leaveChatroom leaves the work to
    // the answer.
    bool joining = false;
    // True while the room has to be left; leaveChatroom clears it before it says goodbye, so a
    // second call does nothing.
    bool joined = false;
    // Set by leaveChatroom and read by the join's answer, which then leaves the room instead of
    // announcing the viewer.
    bool pageGone = false;
};

LQLivePlayerViewController::LQLivePlayerViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

LQLivePlayerViewController::~LQLivePlayerViewController()
{
    // First, so that the kit no longer reports to a page that is going. The steps below still need
    // m_liveRadioModel and m_room, which live until this body has ended.
    platform::ImKit::shared().removeDelegate(this);
    // The count is lowered just if this page has asked for it to be raised, which it does after a
    // successful join.
    if (m_isAddLiveCount)
        request(kReduceLiveCountAction, {});
    leaveChatroom();
    // The player and the table are child widgets deleted later by the base class; cleared pointers
    // keep them from calling a page whose members are gone.
    if (m_playerView)
        m_playerView->setDelegate(nullptr);
    if (m_tableview) {
        m_tableview->setDataSource(nullptr);
        m_tableview->setDelegate(nullptr);
    }
}

// Takes the first address containing "mid", else the first one that is not empty. Entries ending
// in "high", "mid" and "low" give the second; without "mid" the first is used, and an empty list
// gives an empty string, for which viewDidLoad shows kNoStreamText.
QString LQLivePlayerViewController::streamUrlOf(const LQEducateLiveRadioModel &model)
{
    QString first;
    for (const auto &value : model.broadcast) {
        const QString url = value.toString();
        if (first.isEmpty())
            first = url;
        if (url.contains(QStringLiteral("mid")))
            return url;
    }
    return first;
}

bool LQLivePlayerViewController::isJoined() const
{
    // m_room stays null for a lesson without a chat group.
    return m_room && m_room->joined;
}

void LQLivePlayerViewController::setLiveRadioModel(const LQEducateLiveRadioModelPtr &model)
{
    // The list page calls this before the widgets exist, so the record is just kept; viewDidLoad
    // calls it again to fill them. m_headImageView tells the two cases apart.
    m_liveRadioModel = model;
    if (!m_headImageView || !model)
        return;
    m_headImageView->setImageWithURL(livelook::livePicture(model->liveHead),
                                     platform::imageNamed(QStringLiteral("teacherholderImage")));
    setUserNameText(model->livePerson);
    m_visitorCntLabel->setText(QString::number(model->liveCount));
    m_likeCountLabel->setText(QString::number(model->praiseCount));
}

// --- loading ----------------------------------------------------------------------

void LQLivePlayerViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_isPlayFailed = false;
    configLivePlayerViewControllerUI();
    // Set before the address, so that no report about the stream is missed.
    m_playerView->setDelegate(this);
    const QString stream = m_liveRadioModel ? streamUrlOf(*m_liveRadioModel) : QString();
    if (stream.isEmpty())
        showMessageWithHUD(kNoStreamText);
    else
        m_playerView->setUrlString(stream);

    auto &kit = platform::ImKit::shared();
    // Taken out first so that the page is not registered twice.
    kit.removeDelegate(this);
    kit.addDelegate(this);
    // Without a group m_room stays null, and sending and leaving both return early.
    if (m_liveRadioModel && !m_liveRadioModel->liveGroup.isEmpty())
        joinChatroom(m_liveRadioModel->liveGroup);
    setLiveRadioModel(m_liveRadioModel);
    m_parseCountTimer.setInterval(kCountIntervalMs);
    // The inner lambda can hold this bare because request calls it just while the page still
    // exists.
    connect(&m_parseCountTimer, &QTimer::timeout, this, [this] {
        request(kPraiseCountAction, [this](const QJsonObject &reply) { applyCounts(reply); });
    });
    m_parseCountTimer.start();
    connect(&platform::Reachability::shared(), &platform::Reachability::statusChanged, this,
            [this](platform::Reachability::Status status) {
                if (status == platform::Reachability::Status::ViaWWAN)
                    showWWANWraing();
            });
    // The signal tells of changes alone, so a page opened while already on mobile data is warned
    // here.
    if (platform::Reachability::shared().status() == platform::Reachability::Status::ViaWWAN)
        showWWANWraing();
}

void LQLivePlayerViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // A page that is not on top leaves the navigation bar to the one that is.
    if (auto *navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->setNavigationBarHidden(true, animated);
}

void LQLivePlayerViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    // Full screen belongs to this page's video, so it is given up before another screen takes
    // over.
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
    // Popped: the screen below gets its bar back; covered by a screen pushed
    // on top, that screen decides.
    if (auto *navigation = navigationController();
        navigation && (navigation->topViewController() == this || !navigation->viewControllers().contains(this)))
        navigation->setNavigationBarHidden(false, animated);
}

// Within the player area the order of creation is the stacking order: the mask covers the video
// and catches taps, and the tool bar and back button come later, so their clicks do not reach the
// mask. The buttons for landscape are children of the mask and handle their own clicks.
void LQLivePlayerViewController::configLivePlayerViewControllerUI()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("LQLivePlayerViewController { background: black; }"));
    m_playerWrapperView = new QWidget(this);
    liveroomlook::fill(m_playerWrapperView, QColor(Qt::black));
    m_playerView = new HSAVPlayer(QRect(), m_playerWrapperView);
    m_playerMaskView = new QWidget(m_playerWrapperView);
    m_playerMaskView->installEventFilter(this);

    m_playerToolBar = new QWidget(m_playerWrapperView);
    liveroomlook::fill(m_playerToolBar, QColor(0, 0, 0, 178));
    m_headImageView = new platform::ImageView(m_playerToolBar);
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_headImageView->setCornerRadius(15);
    m_headImageView->setGeometry(15, 5, 30, 30);
    m_userNameLabel = whiteLabel(m_playerToolBar, 13);
    m_likeCountLabel = whiteLabel(m_playerToolBar, 13);
    m_lineView = new QWidget(m_playerToolBar);
    liveroomlook::fill(m_lineView, QColor(255, 255, 255, 178));
    m_visitorImageView = imageWidget(m_playerToolBar, QStringLiteral("live-visitor-icon"));
    m_visitorCntLabel = whiteLabel(m_playerToolBar, 14);
    m_fullScreenSwitch = imageButton(m_playerToolBar, QStringLiteral("live-fullscreen-icon"),
                                     QStringLiteral("live-fullscreen-close-icon"));
    m_fullScreenSwitch->setIconSize(QSize(40, 40));
    // The click just asks for the turn; layoutForOrientation sets the switch to match the
    // orientation it finds.
    connect(m_fullScreenSwitch, &QPushButton::clicked, this, [] {
        if (platform::DeviceOrientation::isLandscape())
            platform::DeviceOrientation::exitFullScreen();
        else
            platform::DeviceOrientation::enterFullScreen();
    });
    m_backButton = imageButton(m_playerWrapperView, QStringLiteral("live-back-icon"));
    m_backButton->setIconSize(QSize(30, 30));
    connect(m_backButton, &QPushButton::clicked, this, [this] { backButtonAction(); });

    m_danmuSwitch = imageButton(m_playerMaskView, QStringLiteral("dangmu-switch-icon"),
                                QStringLiteral("dangmu-switch-close-icon"));
    m_danmuInputButton = imageButton(m_playerMaskView, QStringLiteral("dangmu-send-switch-icon"));
    m_landLikeButton = imageButton(m_playerMaskView, QStringLiteral("live-like-icon"));
    for (auto *button : {m_danmuSwitch, m_danmuInputButton, m_landLikeButton}) {
        button->setIconSize(QSize(36, 36));
        button->hide();
    }
    connect(m_danmuSwitch, &QPushButton::clicked, this, [this] {
        // The clicked signal comes after the switch has changed, so checked means the barrage has
        // just been turned off.
        if (m_danmuSwitch->isChecked())
            m_danmukuManager->stopSendBarrage();
        else
            m_danmukuManager->startSendBarrage();
    });
    connect(m_danmuInputButton, &QPushButton::clicked, this, [this] {
        // The landscape input bar waits just below the page. This lifts it until its lower edge is
        // 216 above the bottom; sendFrom and each new layout put it back.
        m_landPlayerToolBar->move(0, height() - kLandBarHeight - 216);
        m_landPlayerToolBar->raise();
        m_landInputField->setFocus();
    });
    connect(m_landLikeButton, &QPushButton::clicked, this, [this] { likeAction(); });
    m_danmukuManager = std::make_unique<LQBarrageRenderManager>();
    m_danmukuManager->addBarrageRendererTo(m_playerMaskView);
    m_danmukuManager->startSendBarrage();

    m_tableview = new platform::TableView(platform::TableView::Style::Plain, this);
    m_chatLines = new LiveChatLines(m_tableview, this);
    m_tableview->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableview->setBackgroundColor(QColor(238, 238, 238));
    m_tableview->setAllowsSelection(false);
    m_tableview->registerCellFactory(LQLiveDisscussItemCell::kReuseIdentifier, [] { return new LQLiveDisscussItemCell; });
    m_tableview->setDataSource(this);
    m_tableview->setDelegate(this);

    m_maskView = new QWidget(this);
    m_maskView->hide();
    m_maskView->installEventFilter(this);

    m_toolBarView = new QWidget(this);
    liveroomlook::fill(m_toolBarView, QColor(Qt::white));
    auto *line = new QWidget(m_toolBarView);
    // Named because no member keeps it; layoutForOrientation finds it by this name to stretch it.
    line->setObjectName(QStringLiteral("topLine"));
    liveroomlook::fill(line, QColor(233, 233, 233));
    m_inputField = makeInputField(m_toolBarView, false);
    // Focus comes by a tap and not by tabbing, so the field does not take it when the page opens.
    m_inputField->setFocusPolicy(Qt::ClickFocus);
    connect(m_inputField, &QLineEdit::returnPressed, this, [this] { sendFrom(m_inputField); });
    m_likeButton = imageButton(m_toolBarView, QStringLiteral("live-like-port2-icon.png"));
    m_likeButton->setIconSize(QSize(30, 30));
    connect(m_likeButton, &QPushButton::clicked, this, [this] { likeAction(); });

    m_landPlayerToolBar = new QWidget(this);
    liveroomlook::fill(m_landPlayerToolBar, QColor(0, 0, 0, 178));
    m_landInputField = makeInputField(m_landPlayerToolBar, true);
    connect(m_landInputField, &QLineEdit::returnPressed, this, [this] { sendFrom(m_landInputField); });
    m_landSendButton = new QPushButton(QStringLiteral("发送"), m_landPlayerToolBar);
    m_landSendButton->setFont(UIScreenBounds::systemFont(12));
    // Pressing the button leaves the focus in the input field.
    m_landSendButton->setFocusPolicy(Qt::NoFocus);
    m_landSendButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(247, 103, 22); border: none; border-radius: 5px; }"));
    connect(m_landSendButton, &QPushButton::clicked, this, [this] {
        // With nothing typed the button does nothing and the bar stays open, while Return on an
        // empty field goes through sendFrom, which closes the bar without sending.
        if (!m_landInputField->text().isEmpty())
            sendFrom(m_landInputField);
    });
    layoutForOrientation();
}

// --- chat room ----------------------------------------------------------------------

void LQLivePlayerViewController::joinChatroom(const QString &roomId)
{
    m_room = std::make_shared<RoomState>();
    m_room->roomId = roomId;
    m_room->joining = true;
    QPointer<LQLivePlayerViewController> self(this);
    // The answer holds the room's state by itself, so it can still tell which room to leave when
    // the page is gone.
    const auto room = m_room;
    platform::ImKit::shared().asyncJoinChatroom(roomId, [self, room](const std::optional<platform::Error> &error) {
        room->joining = false;
        // Being in the room already is reported as an error but serves as well as a fresh join.
        const bool joined = !error || error->code == platform::ImErrorCode::kAlreadyInChatroom;
        room->joined = joined;
        if (room->pageGone || !self) {
            // The page went while the join was on its way: out of the room again.
            if (joined)
                leaveRoom(room->roomId);
            return;
        }
        if (!joined)
            return;
        self->sendCommandMessage(QStringLiteral("10"), Entered);
        // Set before the answer, so that a page closed while the request is under way still has
        // its viewer taken off again.
        self->m_isAddLiveCount = true;
        // Just the viewer count is passed on. If request has removed it as outdated, the value is
        // undefined and applyCounts leaves the label alone.
        self->request(kAddLiveCountAction, [self](const QJsonObject &reply) {
            if (self)
                self->applyCounts(QJsonObject{{QStringLiteral("liveCount"), reply.value(QStringLiteral("liveCount"))}});
        });
    });
}

void LQLivePlayerViewController::leaveChatroom()
{
    if (!m_room)
        return;
    const auto room = m_room;
    // Set before anything else, as a join still under way reads it when it is answered.
    room->pageGone = true;
    if (room->joining)
        return; // the join's answer leaves
    if (!room->joined)
        return;
    room->joined = false;
    QVariantMap ext{{QStringLiteral("type"), int(LeftRoom)}};
    if (const QString nick = ownNick(); !nick.isEmpty())
        ext.insert(QStringLiteral("nick"), nick);
    const auto goodbye = ChatSendHelper::sendCommand(platform::ImMessageBody::commandBody(QStringLiteral("11")),
                                                     room->roomId, int(platform::ImMessageType::ChatRoom), false, ext);
    // No pointer is kept: the object belongs to the kit and deletes itself when done. Without a
    // message there is nothing to wait for, and the room is left at once.
    if (goodbye)
        new LeaveAfterSend(goodbye->messageId, room->roomId);
    else
        leaveRoom(room->roomId);
}

// Sends text as a command message to the room, with kind in "type" for lineOf to read at the other
// end. The page's own message is shown here by the same route as received ones, except chat text,
// whose line is kept so that a refusal can be marked on it.
void LQLivePlayerViewController::sendCommandMessage(const QString &text, int kind)
{
    if (!m_room || m_room->roomId.isEmpty())
        return;
    QVariantMap ext{{QStringLiteral("type"), kind}};
    if (const QString nick = ownNick(); !nick.isEmpty())
        ext.insert(QStringLiteral("nick"), nick);
    const auto message = ChatSendHelper::sendCommand(platform::ImMessageBody::commandBody(text), m_room->roomId,
                                                     int(platform::ImMessageType::ChatRoom), false, ext);
    if (!message || kind != ChatText || !m_chatLines) {
        addTODataSource(message);
        return;
    }
    // Made now, so that an answer of the room finds it (the kit tells a
    // send's end later, never before this returns).
    const auto line = lineOf(message);
    // Filed under the message id, by which didSendMessage looks it up again.
    m_sendingLines.insert(message->messageId, line);
    // append expects a function that makes the line; here the line exists already and is just
    // handed over.
    m_chatLines->append([line] { return line; });
}

void LQLivePlayerViewController::didReceiveCmdMessage(const platform::ImMessagePtr &message)
{
    // The kit reports commands of other conversations too; those not sent to this room are
    // dropped.
    if (message && m_room && message->conversationChatter == m_room->roomId)
        addTODataSource(message);
}

void LQLivePlayerViewController::didSendMessage(const platform::ImMessagePtr &message,
                                               const std::optional<platform::Error> &error)
{
    if (!message)
        return;
    // Taken out on success as well, so the table of lines being sent does not grow. The pointer is
    // empty for an id not filed here or a row that is gone by now.
    const auto line = m_sendingLines.take(message->messageId).lock();
    if (error && line && m_chatLines)
        m_chatLines->markNotSent(line, LiveChatLines::refusalText(*error));
}

// Looks for the name in order of cost: the teacher's contacts, names this page has already asked
// for, the app's cache, then the server. Until the server answers, the account stands in, and
// fetchSpeaker puts the name into the rows later.
QString LQLivePlayerViewController::speakerOf(const platform::ImMessagePtr &message, bool isSender)
{
    if (isSender)
        return ownNick();
    // The account the messaging server vouches for, by its school name; the
    // "nick" a message carries is the sender's own claim.
    const QString account = message->groupSenderName;
    // Accounts are compared in lower case throughout, here, in fetchSpeaker and in lineOf.
    const QString key = account.toLower();
    if (const auto buddy = ChatContacts::teacherBuddy(key); buddy && !buddy->nick.isEmpty())
        return buddy->nick;
    if (const auto known = m_speakerNames.constFind(key); known != m_speakerNames.constEnd())
        return *known;
    if (const auto &cached = OCChatwelliCache::defaultCache().userModelDict(); cached && cached->contains(key)) {
        const QString nick = cached->value(key).nick;
        if (!nick.isEmpty())
            return nick;
    }
    fetchSpeaker(account);
    return account;
}

void LQLivePlayerViewController::fetchSpeaker(const QString &account)
{
    const QString key = account.toLower();
    // The name is settled, or a request for it is already under way.
    if (key.isEmpty() || m_speakerNames.contains(key) || m_unnamedLines.contains(key))
        return;
    // The empty list marks the request as running; lineOf adds to it the rows that were made under
    // the bare account.
    m_unnamedLines.insert(key, {});
    QPointer<LQLivePlayerViewController> self(this);
    // A name the school does not know stays the account and is not asked for again.
    const auto settle = [self, key, account](const QString &nick) {
        if (!self)
            return;
        // Storing the account itself for an unknown name is what stops further requests.
        self->m_speakerNames.insert(key, nick.isEmpty() ? account : nick);
        // take ends the running state. The rows are held weakly, so those dropped from the chat in
        // the meantime are skipped.
        for (const auto &weak : self->m_unnamedLines.take(key)) {
            if (const auto line = weak.lock(); line && !nick.isEmpty()) {
                line->setNickName(nick);
                // A name of another length can change how the text wraps, so the height has to be
                // worked out again before the table reloads.
                line->recalcCellHeight();
            }
        }
        if (!nick.isEmpty())
            self->m_tableview->reloadData();
    };
    OCChatwelli::requestOtherUserInfo(
        {account},
        [settle, key](const QHash<QString, CDChatwelliUserModel> &users) {
            QString nick;
            // The answer's keys may differ in case from the account, so they are compared one by
            // one in lower case; empty names are passed over.
            for (auto it = users.constBegin(); it != users.constEnd(); ++it)
                if (it.key().toLower() == key && !it->nick.isEmpty())
                    nick = cutUnits(it->nick, platform::LivePlayerManager::kMaxName);
            settle(nick);
        },
        [settle](const platform::Error &) { settle({}); });
}

void LQLivePlayerViewController::addTODataSource(const platform::ImMessagePtr &message)
{
    // Hands over a function instead of a line, so lineOf, with its hearts and barrage, runs when
    // m_chatLines calls it. A null message adds nothing.
    if (message && m_chatLines)
        m_chatLines->append([this, message] { return lineOf(message); });
}

// Makes the row for a message, or returns null when there is none to show: for an unknown "type"
// and for a like. It also has effects, a heart or a barrage text, so it should run once per
// message.
LQLiveDisscussItemModelPtr LQLivePlayerViewController::lineOf(const platform::ImMessagePtr &message)
{
    const auto model = MessageModelManager::modelWithMessage(message);
    const int kind = message->ext.value(QStringLiteral("type"), 0).toInt();
    int type = -1;
    switch (kind) {
    case ChatText:
        type = LQLiveDisscussItemModel::Chat;
        break;
    case Entered:
        type = LQLiveDisscussItemModel::Joined;
        break;
    case LeftRoom:
        type = LQLiveDisscussItemModel::Left;
        break;
    case Like:
        type = LQLiveDisscussItemModel::Like;
        break;
    default:
        return nullptr;
    }
    // Has to come before the search in m_unnamedLines below, because this call creates the entry
    // in which the row is then filed.
    const QString speaker = speakerOf(message, model->isSender);
    auto line = std::make_shared<LQLiveDisscussItemModel>(speaker,
                                                          cutUnits(model->content, platform::LivePlayerManager::kMaxChatText));
    line->setType(type);
    // A row under a bare account waits here for the name. Own messages take the stored nick and
    // need no waiting.
    if (!model->isSender)
        if (const auto waiting = m_unnamedLines.find(message->groupSenderName.toLower()); waiting != m_unnamedLines.end())
            waiting->append(line);
    // In landscape the chat table is hidden, so chat text flies over the video instead; arrivals
    // and departures do not.
    if (type == LQLiveDisscussItemModel::Chat && platform::DeviceOrientation::isLandscape())
        m_danmukuManager->sendBarrageWithText(QStringLiteral("%1:%2").arg(line->nickName(), line->itemContent()));
    // Own likes and those of others both raise a heart and leave no row.
    if (type == LQLiveDisscussItemModel::Like) {
        likeHeartAnimate();
        return nullptr;
    }
    // The line keeps its height, which heightForRowAtIndexPath then just reads.
    line->recalcCellHeight();
    return line;
}

// Serves both input fields: it closes the input, moves the landscape bar below the page again,
// sends the text if there is any and empties the field.
void LQLivePlayerViewController::sendFrom(QLineEdit *field)
{
    field->clearFocus();
    m_maskView->hide();
    m_landPlayerToolBar->move(0, height());
    const QString text = field->text();
    if (!text.isEmpty())
        sendCommandMessage(text, ChatText);
    field->clear();
}

// --- counts and likes -------------------------------------------------------------------

void LQLivePlayerViewController::request(const QString &action, std::function<void(const QJsonObject &)> apply)
{
    // Held by the answer too, so the shared record can be updated without the page. A page without
    // a record asks for nothing.
    const auto model = m_liveRadioModel;
    if (!model)
        return;
    // The answer may come after the page is gone (the count left with it): it
    // then only updates the record.
    QPointer<LQLivePlayerViewController> self(this);
    const int sequence = ++m_countRequests;
    LQHttpDownload::eduDownload(action, {{QStringLiteral("liveId"), liverecords::liveIdFormValue(model->liveId)}},
                                [model, apply, self, sequence](const QByteArray &, const QJsonDocument &json,
                                                               const std::optional<platform::Error> &error) {
                                    if (error || LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    auto reply = json.object();
                                    // Viewers come and go: only the newest call's answer
                                    // tells their count.
                                    const bool newest = !self || sequence >= self->m_countsShown;
                                    // If requests 4 and 5 are out and 5 answers first,
                                    // m_countsShown becomes 5; answer 4 then loses its liveCount.
                                    // Its praise count still goes through, as applyCounts merges
                                    // that with the known one.
                                    if (!newest)
                                        reply.remove(QStringLiteral("liveCount"));
                                    else if (self)
                                        self->m_countsShown = sequence;
                                    if (reply.contains(QStringLiteral("liveCount")))
                                        model->liveCount = qMax<qint64>(0, qint64(reply.value(QStringLiteral("liveCount")).toDouble()));
                                    // The caller's function needs the page, while the record above
                                    // is updated either way.
                                    if (apply && self)
                                        apply(reply);
                                });
}

void LQLivePlayerViewController::applyCounts(const QJsonObject &reply)
{
    if (!m_liveRadioModel)
        return;
    // A field that is missing or not a number leaves its label unchanged, so a caller can pass a
    // reply holding just one of the counts.
    if (reply.value(QStringLiteral("praiseCount")).isDouble()) {
        m_liveRadioModel->praiseCount =
            liverecords::newerPraiseCount(m_liveRadioModel->praiseCount, reply.value(QStringLiteral("praiseCount")));
        m_likeCountLabel->setText(QString::number(m_liveRadioModel->praiseCount));
    }
    if (reply.value(QStringLiteral("liveCount")).isDouble()) {
        m_liveRadioModel->liveCount = qMax<qint64>(0, qint64(reply.value(QStringLiteral("liveCount")).toDouble()));
        m_visitorCntLabel->setText(QString::number(m_liveRadioModel->liveCount));
    }
}

// Does two things: the request raises the count on the server, and the room message tells the
// others. The heart on this page comes from that message too, by way of addTODataSource and
// lineOf, so none is started here.
void LQLivePlayerViewController::likeAction()
{
    QPointer<LQLivePlayerViewController> self(this);
    request(kUpdatePraiseAction, [self](const QJsonObject &reply) {
        if (self)
            self->applyCounts(QJsonObject{{QStringLiteral("praiseCount"), reply.value(QStringLiteral("praiseCount"))}});
    });
    sendCommandMessage(QStringLiteral("20"), Like);
}

void LQLivePlayerViewController::likeHeartAnimate()
{
    // Starts from the like button shown in this orientation, 18 below its centre. The two buttons
    // have different parents, so the point is mapped to the page.
    QPushButton *button = platform::DeviceOrientation::isLandscape() ? m_landLikeButton : m_likeButton;
    LQFlyHeartsView::flyFrom(this, QPointF(button->mapTo(this, button->rect().center())) + QPointF(0, 18));
}

// --- stream -----------------------------------------------------------------------------

void LQLivePlayerViewController::playerReaderToPlayWithItem(const QUrl &)
{
    // A stream that became ready, or plays at normal rate as below, gets its full number of silent
    // retries back for the next failure.
    m_tryTimes = 0;
}

void LQLivePlayerViewController::playerItemRateChange(const QUrl &, double rate)
{
    if (rate == 1.0)
        m_tryTimes = 0;
}

void LQLivePlayerViewController::playerPlayFaildWithItem(const QUrl &, int)
{
    // The first three failures in a row reload the stream without a word; the fourth shows the
    // hint and leaves the next try to a tap.
    if (m_tryTimes < kMaxSilentRetries) {
        ++m_tryTimes;
        // Reloaded once this report is over (the view is inside its own report).
        QPointer<HSAVPlayer> player(m_playerView);
        QMetaObject::invokeMethod(this, [player] { if (player) player->reset(); }, Qt::QueuedConnection);
        return;
    }
    ++m_tryTimes;
    m_playerView->setHintText(kRetryText);
    // Makes the next tap on the video reload. m_tryTimes stays above the limit, so if that fails
    // too the hint returns at once, until the stream has become ready or played.
    m_isPlayFailed = true;
}

// After a failure a tap does both, reload the stream and switch the controls.
void LQLivePlayerViewController::playerMaskTapAction()
{
    if (m_isPlayFailed) {
        m_playerView->reset();
        m_isPlayFailed = false;
    }
    setPlayerToolBarHiden(!m_playerToolBarHiden);
}

void LQLivePlayerViewController::backButtonAction()
{
    // Stopped here and not in the destructor, since the page may live on while it is popped with
    // an animation. The room is left later, by the destructor.
    m_playerView->destory();
    m_parseCountTimer.stop();
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

// --- layout -----------------------------------------------------------------------------

void LQLivePlayerViewController::setUserNameText(const QString &text)
{
    m_userNameLabel->setText(text);
    const QFontMetricsF metrics(m_userNameLabel->font());
    // Rounded up so the text fits: 72.4 becomes 73. Names wider than 180 are held to that, and
    // short or empty ones still take 40.
    const int width = qBound(40, int(std::ceil(metrics.horizontalAdvance(text))), 180);
    m_userNameLabel->setGeometry(53, 5, width, 15);
    m_likeCountLabel->setGeometry(53, 21, 50, 15);
    resizePlayToolBar();
}

void LQLivePlayerViewController::resizePlayToolBar()
{
    // Everything to the right follows the name. With a name 73 wide its edge is at 126, the line
    // stands at 134, the icon at 147 and the count at 164. The + 1 makes up for QRect::right(),
    // which is the last pixel inside.
    const int lineX = m_userNameLabel->geometry().right() + 1 + 8;
    m_lineView->setGeometry(lineX, 6, 1, 28);
    m_visitorImageView->setGeometry(lineX + 1 + 12, 13, 14, 14);
    m_visitorCntLabel->setGeometry(m_visitorImageView->geometry().right() + 1 + 3, 5, 100, 30);
}

// In portrait the back button comes and goes with the tool bar and the landscape buttons stay
// hidden. In landscape the back button stays hidden, and the way out is the full screen switch in
// the tool bar.
void LQLivePlayerViewController::setPlayerToolBarHiden(bool hidden)
{
    m_playerToolBarHiden = hidden;
    const bool landscape = platform::DeviceOrientation::isLandscape();
    if (!landscape) {
        m_playerToolBar->setVisible(!hidden);
        m_backButton->setVisible(!hidden);
        for (auto *button : {m_danmuSwitch, m_danmuInputButton, m_landLikeButton})
            button->hide();
    } else {
        m_backButton->hide();
        m_playerToolBar->setVisible(!hidden);
        for (auto *button : {m_danmuSwitch, m_danmuInputButton, m_landLikeButton})
            button->setVisible(!hidden);
    }
}

void LQLivePlayerViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // Resizes before viewDidLoad find no widgets to place.
    if (m_playerWrapperView)
        layoutForOrientation();
}

// Places all widgets by the present size and orientation; it can be repeated, and what belongs to
// a turn alone runs just when the orientation differs from m_landscape.
void LQLivePlayerViewController::layoutForOrientation()
{
    const bool landscape = platform::DeviceOrientation::isLandscape();
    const bool turned = landscape != m_landscape;
    m_landscape = landscape;
    const int w = width();
    const int h = height();
    // A turn ends any input under way, and the barrage runs in landscape alone.
    if (turned) {
        m_inputField->clearFocus();
        m_landInputField->clearFocus();
        m_maskView->hide();
        if (landscape)
            m_danmukuManager->startSendBarrage();
        else
            m_danmukuManager->stopSendBarrage();
    }
    m_tableview->setVisible(!landscape);
    m_fullScreenSwitch->setChecked(landscape);
    // Landscape fills the page; portrait leaves 20 at the top and shows the video at 16 to 9.
    m_playerWrapperView->setGeometry(landscape ? QRect(0, 0, w, h) : QRect(0, 20, w, w * 9 / 16));
    const QRect inner(0, 0, m_playerWrapperView->width(), m_playerWrapperView->height());
    m_playerView->setGeometry(inner);
    m_playerMaskView->setGeometry(inner);
    // Along the top of the video in landscape, along its bottom in portrait.
    m_playerToolBar->setGeometry(0, landscape ? 0 : inner.height() - kPlayerBarHeight, inner.width(), kPlayerBarHeight);
    m_fullScreenSwitch->setGeometry(inner.width() - 60, 0, 60, 40);
    m_backButton->setGeometry(10, 0, 30, 30);
    m_danmuSwitch->setGeometry(15, inner.height() - 15 - 36, 36, 36);
    m_danmuInputButton->setGeometry(70, inner.height() - 15 - 36, 36, 36);
    m_landLikeButton->setGeometry(inner.width() - 20 - 36, inner.height() - 15 - 36, 36, 36);
    m_playerToolBar->raise();
    m_backButton->raise();
    // Fills the space between video and input bar. On a page of 390 by 844 the video is 219 high,
    // the list starts at 239 and is 560 high, and the bar begins at 799; 65 is the 20 at the top
    // plus the bar's 45.
    m_tableview->setGeometry(0, w * 9 / 16 + 20, w, qMax(0, h - w * 9 / 16 - 65));
    m_maskView->setGeometry(rect());
    m_toolBarView->setGeometry(0, landscape ? h : h - kToolBarHeight, w, kToolBarHeight);
    m_toolBarView->setVisible(!landscape);
    if (auto *line = m_toolBarView->findChild<QWidget *>(QStringLiteral("topLine")))
        line->setGeometry(0, 0, w, 1);
    m_inputField->setGeometry(10, 5, w - 68, 35);
    m_likeButton->setGeometry(m_inputField->geometry().right() + 1 + 12, 7, 30, 30);
    // Each layout puts the landscape input bar back below the lower edge, so a resize also closes
    // it.
    m_landPlayerToolBar->setGeometry(0, h, w, kLandBarHeight);
    m_landInputField->setGeometry(10, 5, w - 10 - 76, 32);
    m_landSendButton->setGeometry(w - 10 - 46, 5, 46, 32);
    // The order of these calls matters: both input bars end up above the mask and stay usable
    // while it is shown.
    m_maskView->raise();
    m_toolBarView->raise();
    m_landPlayerToolBar->raise();
    // A turn to landscape starts with the controls hidden and one to portrait with them shown; a
    // mere resize keeps what the user chose.
    setPlayerToolBarHiden(turned ? landscape : m_playerToolBarHiden);
}

bool LQLivePlayerViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the mask counts as a tap on the video; returning true ends the event here.
    if (watched == m_playerMaskView && event->type() == QEvent::MouseButtonRelease) {
        playerMaskTapAction();
        return true;
    }
    if (watched == m_maskView && event->type() == QEvent::MouseButtonRelease) {
        m_inputField->clearFocus();
        m_landInputField->clearFocus();
        m_maskView->hide();
        return true;
    }
    return CommonViewController::eventFilter(watched, event);
}

void LQLivePlayerViewController::showWWANWraing()
{
    platform::ToastOptions options;
    options.durationMs = 2500;
    options.margin = 13;
    platform::ProgressHUD::toast(this, QStringLiteral("您使用的是2G/3G/4G网络\n观看直播将会产生流量费用"), options);
}

// --- chat list ----------------------------------------------------------------------------

int LQLivePlayerViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(dataSource().size());
}

platform::TableViewCell *LQLivePlayerViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                         const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQLiveDisscussItemCell *>(
        tableView->dequeueReusableCell(LQLiveDisscussItemCell::kReuseIdentifier, indexPath));
    // A row beyond the lines leaves the dequeued cell's text as it is.
    if (indexPath.row >= 0 && indexPath.row < dataSource().size())
        cell->cellContentLabel()->setAttributedText(dataSource().at(indexPath.row)->attributedString());
    return cell;
}

qreal LQLivePlayerViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    const auto &rows = dataSource();
    // The height was worked out when the line was made or renamed, so nothing is measured while
    // scrolling; a row out of range takes no space.
    return indexPath.row >= 0 && indexPath.row < rows.size() ? rows.at(indexPath.row)->cellHeight() : 0;
}

const QList<LQLiveDisscussItemModelPtr> &LQLivePlayerViewController::dataSource() const
{
    // Static because the function returns a reference, which must outlive the call; it serves
    // while m_chatLines does not exist yet.
    static const QList<LQLiveDisscussItemModelPtr> none;
    return m_chatLines ? m_chatLines->rows() : none;
}
