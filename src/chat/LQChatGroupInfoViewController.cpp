/*
 * Shows a group's members in a grid above three rows: two switches and a clear action. viewDidLoad
 * builds the widgets and then starts three independent fetches, whose answers fill the grid and
 * set the switches. Each switch sends its change to a different service and settles only when the
 * answer arrives, going back if the request failed. Answers reach the screen through a guarded
 * pointer, because it may be closed before they come.
 */
#include "chat/LQChatGroupInfoViewController.h"

#include "chat/ChatContacts.h"
#include "chat/LQChatGroupInfoUserCell.h"
#include "chat/LQChatwelliCache.h"

#include "platform/kits/im/ImKit.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "ui/ScreenRegistry.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// The size LQChatGroupInfoUserCell gives itself; a different value here would make cells overlap
// or drift apart.
constexpr int kItemWidth = 60;
constexpr int kItemHeight = 100;
constexpr int kRowHeight = 44;
constexpr int kSectionHeader = 20;
// The kit's code when the group's owner tries to block it; switchBtnAction answers it with
// kOwnerRefusal.
constexpr int kOwnerErrorCode = 1008;

const QString kRowTitles[3] = {QStringLiteral("屏蔽群消息"), QStringLiteral("接收消息但不提醒"),
                               QStringLiteral("清空聊天记录")};

} // namespace

LQChatGroupInfoViewController::LQChatGroupInfoViewController(QWidget *parent) : CommonViewController(parent) {}

void LQChatGroupInfoViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    const int width = int(UIScreenBounds::width());
    m_columnNum = 4;
    if (width < 414) {
        m_clvLeftMaring = 16;
        // The width left after both margins and four cells is shared by the three gaps: at 375 it
        // is 103, so each gap is 34. Rounding down keeps the last cell inside the right margin.
        m_minimumInteritemSpacing = std::floor((width - 2 * 16 - 4 * kItemWidth) / 3.0);
    } else {
        m_clvLeftMaring = 20;
        // From 414 up the gap stays 31, whatever the width, since it is worked out from a fixed
        // 335.
        m_minimumInteritemSpacing = std::floor((335 - 4 * kItemWidth) / 3.0);
    }
    setTitleMessage(QStringLiteral("详细资料"));
    setShowLeft(true);

    auto *scroll = new QScrollArea(view());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setGeometry(0, topLayoutGuide(), view()->width(), view()->height() - topLayoutGuide());
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgb(238, 238, 238); }"));
    // Made without a parent because setWidget below hands it to the scroll area, which deletes it.
    m_content = new QWidget;
    m_content->setStyleSheet(QStringLiteral("background: rgb(238, 238, 238);"));
    scroll->setWidget(m_content);
    m_tableHeaderView = new QWidget(m_content);
    m_tableHeaderView->setAutoFillBackground(true);
    m_tableHeaderView->setStyleSheet(QStringLiteral("background: white;"));
    m_tableHeaderView->setGeometry(0, 0, width, 20);

    m_rows = new QWidget(m_content);
    for (int row = 0; row < 3; ++row) {
        auto *cell = new QWidget(m_rows);
        cell->setObjectName(QStringLiteral("cell%1section0").arg(row));
        cell->setStyleSheet(QStringLiteral("background: white;"));
        // The extra "+ row" leaves one pixel between rows (tops at 20, 65 and 110), where the grey
        // background shows through as a separator.
        cell->setGeometry(0, kSectionHeader + row * kRowHeight + row, width, kRowHeight);
        auto *title = new QLabel(kRowTitles[row], cell);
        QFont font = title->font();
        font.setPixelSize(15);
        title->setFont(font);
        title->setGeometry(15, 0, width - 100, kRowHeight);
        if (row < 2) {
            auto *toggle = new platform::Switch(cell);
            toggle->setGeometry(width - 13 - 51, (kRowHeight - 31) / 2, 51, 31);
            (row == 0 ? m_switchBtn : m_switchBtn2) = toggle;
        } else {
            m_clearRow = cell;
            // A plain QWidget has no click signal, so eventFilter watches this row's mouse
            // releases.
            cell->installEventFilter(this);
        }
    }
    connect(m_switchBtn, &platform::Switch::valueChanged, this, &LQChatGroupInfoViewController::switchBtnAction);
    connect(m_switchBtn2, &platform::Switch::valueChanged, this, &LQChatGroupInfoViewController::switch2BtnAction);
    layoutRows();

    // The fetches come last: fetchGroupBlockInfo can set the second switch before it returns, so
    // the rows must already exist.
    fetchOccupantList();
    fetchGroupInfo();
    fetchGroupBlockInfo();
}

void LQChatGroupInfoViewController::layoutRows()
{
    const int width = int(UIScreenBounds::width());
    // The rows start right below the member grid, so this has to run again whenever the header's
    // height changes.
    m_rows->setGeometry(0, m_tableHeaderView->height(), width, kSectionHeader + 3 * (kRowHeight + 1));
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the 1.
    m_content->resize(width, m_rows->geometry().bottom() + 1);
}

bool LQChatGroupInfoViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_clearRow && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            clearHistory();
        // A release of another button is swallowed as well, without clearing anything.
        return true;
    }
    return CommonViewController::eventFilter(watched, event);
}

void LQChatGroupInfoViewController::fetchOccupantList()
{
    if (m_groupId.isEmpty())
        return;
    auto *shown = platform::ProgressHUD::showHUDAddedTo(view(), true);
    shown->setLabelText(QStringLiteral("加载中..."));
    shown->setTakesTouches(false); // the switches stay usable while members load
    // This HUD, not whichever is newest: a toast may be up by the second answer.
    QPointer<platform::ProgressHUD> hud(shown);
    const auto hideHud = [hud] {
        if (hud)
            hud->hide(true);
    };
    QPointer<LQChatGroupInfoViewController> self(this);
    platform::ImKit::shared().asyncFetchOccupantList(
        m_groupId, [self, hideHud](const QStringList &members, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            if (error) {
                hideHud();
                return;
            }
            // This callback can run twice, first with the stored rows and then with the server's,
            // so the grid may appear early and be rebuilt. An error leaves the members already
            // shown in place.
            LQChatwelliBuddy::fetchBuddyByEmchatNames(
                members, [self, hideHud](const std::optional<QList<LQChatwelliBuddy>> &buddies, bool,
                                         const std::optional<platform::Error> &lookupError) {
                    if (!self)
                        return;
                    if (!lookupError && buddies)
                        self->showMembers(*buddies);
                    hideHud();
                });
        });
}

void LQChatGroupInfoViewController::showMembers(const QList<LQChatwelliBuddy> &members)
{
    m_dataSoucrce = members;
    // Parents (1) come first, then teachers (2), then heads (3). The stable sort keeps the
    // incoming order within a role, so members do not change places among equals.
    std::stable_sort(m_dataSoucrce.begin(), m_dataSoucrce.end(),
                     [](const LQChatwelliBuddy &a, const LQChatwelliBuddy &b) { return a.roleId < b.roleId; });
    // A second answer replaces the first, so the old cells are deleted before new ones are laid
    // over the same places.
    qDeleteAll(m_cells);
    m_cells.clear();
    for (qsizetype i = 0; i < m_dataSoucrce.size(); ++i) {
        const LQChatwelliBuddy &member = m_dataSoucrce.at(i);
        auto *cell = new LQChatGroupInfoUserCell(m_tableHeaderView);
        const int column = int(i % m_columnNum);
        const int line = int(i / m_columnNum);
        cell->move(int(m_clvLeftMaring + column * (kItemWidth + m_minimumInteritemSpacing)), 10 + line * kItemHeight);
        cell->photoImageView()->setImageWithURL(ChatContacts::pictureUrl(member.picturePath),
                                                platform::imageNamed(QStringLiteral("teacherholderImage")));
        cell->nickLabel()->setText(member.nick);
        // Role numbers and badge numbers differ: role 3 takes badge 1, role 2 takes badge 0 and
        // role 1 takes none. Another role leaves the new cell without a badge.
        if (member.roleId == 3)
            cell->setIdentityType(1);
        else if (member.roleId == 2)
            cell->setIdentityType(0);
        else if (member.roleId == 1)
            cell->setIdentityType(2);
        // The member is captured by value, because the list it refers to is replaced by the next
        // answer.
        connect(cell, &LQChatGroupInfoUserCell::clicked, this, [this, member] { openPersonCard(member); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        m_cells.append(cell);
    }
    // Rounds up to whole lines: five members give (5 + 3) / 4 = 2 lines and a height of 220, while
    // an empty group gives 0 lines and a height of 20.
    const qsizetype lines = (m_dataSoucrce.size() + m_columnNum - 1) / m_columnNum;
    m_tableHeaderView->resize(m_tableHeaderView->width(), int(lines * kItemHeight + 20));
    layoutRows();
}

// The card is made by name and fed through a property map. "isTeacher" is true for every role but
// 1, so it covers heads too, and a userId that is not a number goes in as 0.
void LQChatGroupInfoViewController::openPersonCard(const LQChatwelliBuddy &member)
{
    // The card keeps its own copy of what it shows: nothing here outlives the push.
    auto *card = ScreenRegistry::make(QStringLiteral("LQPersonalInfoViewController"),
                                      {{QStringLiteral("isTeacher"), member.roleId != 1},
                                       {QStringLiteral("userId"), member.userId.toLongLong()},
                                       {QStringLiteral("nick"), member.nick},
                                       {QStringLiteral("picturePath"), member.picturePath},
                                       {QStringLiteral("roleId"), member.roleId}});
    if (card && navigationController())
        navigationController()->pushViewController(card, true);
}

void LQChatGroupInfoViewController::fetchGroupInfo()
{
    if (m_groupId.isEmpty())
        return;
    QPointer<LQChatGroupInfoViewController> self(this);
    platform::ImKit::shared().asyncFetchGroupInfo(
        m_groupId, [self](const platform::ImGroup &group, const std::optional<platform::Error> &error) {
            if (!self || error)
                return;
            // Kept besides the switch's own state, because switchBtnAction returns to this value
            // when a request fails.
            self->m_isMessageBlock = group.isBlocked;
            self->m_switchBtn->setOn(group.isBlocked);
        });
}

void LQChatGroupInfoViewController::fetchGroupBlockInfo()
{
    auto &cache = LQChatwelliCache::shareCache();
    if (cache.isGetBlockGroup()) {
        // The cache keeps group ids in lower case, so the lookup has to fold this one too.
        m_isBlock = cache.blockGourpSet().contains(m_groupId.toLower());
        m_switchBtn2->setOn(m_isBlock);
        return;
    }
    QPointer<LQChatGroupInfoViewController> self(this);
    // Until the server's list has been fetched, the stored table gives the switch a first value.
    cache.loadBlockGroupFromDB([self](const std::optional<QSet<QString>> &ids, const std::optional<platform::Error> &error) {
        if (self && !error && ids) {
            self->m_isBlock = ids->contains(self->m_groupId.toLower());
            self->m_switchBtn2->setOn(self->m_isBlock);
        }
        // Started after the table was read, since its answer clears and rewrites that table. It
        // runs even if the screen is gone, and with no completion it refreshes the cache but not
        // this switch.
        LQChatwelliCache::shareCache().asyncGetBlockGroup(nullptr);
    });
}

void LQChatGroupInfoViewController::switchBtnAction(bool on)
{
    QPointer<LQChatGroupInfoViewController> self(this);
    // Taken when the switch is tapped, as the member may change before the answer arrives.
    const bool before = m_isMessageBlock;
    auto answer = [self, on, before](const platform::ImGroup &, const std::optional<platform::Error> &error) {
        if (!self)
            return;
        if (!error) {
            self->m_isMessageBlock = on;
            self->m_switchBtn->setOn(on);
        } else if (error->code == kOwnerErrorCode) {
            self->showMessageWithHUD(kOwnerRefusal);
            // The owner's group cannot be blocked, so a refused block settles on off, whatever the
            // state was before.
            if (on) {
                self->m_isMessageBlock = false;
                self->m_switchBtn->setOn(false);
            }
        } else {
            // A failed request must not look done: the switch goes back.
            self->showMessageWithHUD(QStringLiteral("设置失败"));
            self->m_isMessageBlock = before;
            self->m_switchBtn->setOn(before);
        }
    };
    if (on)
        platform::ImKit::shared().asyncBlockGroup(m_groupId, answer);
    else
        platform::ImKit::shared().asyncUnblockGroup(m_groupId, answer);
}

void LQChatGroupInfoViewController::switch2BtnAction(bool on)
{
    QPointer<LQChatGroupInfoViewController> self(this);
    // Works like switchBtnAction, but success is announced too, and after an error the switch
    // returns to the opposite of what was asked.
    auto answer = [self, on](const std::optional<platform::Error> &error) {
        if (!self)
            return;
        self->showMessageWithHUD(error ? QStringLiteral("设置失败") : QStringLiteral("设置成功"));
        const bool state = error ? !on : on;
        self->m_isBlock = state;
        self->m_switchBtn2->setOn(state);
    };
    if (on)
        LQChatwelliCache::shareCache().asyncBlockGroup(m_groupId, answer);
    else
        LQChatwelliCache::shareCache().asyncUnBlockGroup(m_groupId, answer);
}

void LQChatGroupInfoViewController::clearHistory()
{
    // The opener may have passed the conversation already; otherwise it is looked up on the first
    // clear and kept.
    if (!m_conversation)
        m_conversation = platform::ImKit::shared().conversationForChatter(m_groupId, platform::ImConversationType::GroupChat);
    // Without a conversation, or when removal fails, neither the message nor the delegate call
    // follows, so the opener keeps its history on screen.
    if (!m_conversation || !m_conversation->removeAllMessages())
        return;
    showMessageWithHUD(QStringLiteral("聊天记录已清空"));
    // The delegate is called by method name, so it needs no shared base class, but the method must
    // be a slot or Q_INVOKABLE. The guarded pointer is null once the delegate has been destroyed.
    if (m_delegate)
        QMetaObject::invokeMethod(m_delegate, "removeAllMessageWithChatGroupInfoViewController",
                                  Q_ARG(QObject *, this));
}
