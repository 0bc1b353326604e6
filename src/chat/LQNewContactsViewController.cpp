/*
 * Shows the teacher's contacts on two tabs, colleagues and classes of pupils, reading rows
 * straight from the shared LQChatwelliCache, so the screen keeps no list of its own. m_selectIndex
 * decides which part of the cache the table callbacks read, so it has to change before the table
 * reloads. Fetches fill the cache and their completions reload the table; pull-to-refresh, a buddy
 * change notification and messaging events start them. A tapped row opens a chat, and the row
 * action on a colleague asks before dialling.
 */
#include "chat/LQNewContactsViewController.h"

#include "chat/ChatContacts.h"
#include "chat/ChatViewController.h"
#include "chat/LQChatwelliCache.h"
#include "chat/LQNewContactsCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/im/ImKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RefreshHeader.h"
#include "ui/UIScreenBounds.h"
#include "util/DashedNumber.h"
#include "util/NSStringTextSize.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kFriendInfoNotification = QStringLiteral("get.chatwell.friend.info");
const QString kBuddyInfoChangeNotification = QStringLiteral("orbitcamps.buddy.info.change");
const QString kPlaceholder = QStringLiteral("teacherholderImage");
const QString kTabTitles[2] = {QStringLiteral("教师联系人"), QStringLiteral("家长联系人")};
const QColor kGreen(103, 144, 77);
const QColor kCallColor = QColor::fromRgbF(0.25f, 0.85f, 0.17f, 1.0f);
constexpr int kRowHeight = 60;
constexpr int kSectionHeaderHeight = 40;
constexpr int kBlankHeaderHeight = 5;
constexpr int kAnimationMs = 300;

std::function<void(const QUrl &)> &openUrlHandler()
{
    // One handler serves the whole process, so replacing it affects each instance of this screen.
    static std::function<void(const QUrl &)> handler = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return handler;
}

// The mobile number families the school's numbers fall in, each a whole match.
const QList<QRegularExpression> &mobilePatterns()
{
    // Built once, on first use, because compiling the expressions is costly. Each pattern spans 11
    // characters. In the first, 15[^4,\D] is a double negative: it takes a digit other than 4
    // after 15, so a number starting with 154 fails there and in the other patterns too.
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QStringLiteral("^((13[0-9])|(14[0-9])|(15[^4,\\D])|(18[0,0-9])|(17[0-9]))\\d{8}$")),
        QRegularExpression(QStringLiteral("^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$")),
        QRegularExpression(QStringLiteral("^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$")),
        QRegularExpression(QStringLiteral("^1((33|53|8[09])[0-9]|349)\\d{7}$")),
        QRegularExpression(QStringLiteral("^1(3[0-2]|5[256]|8[56])\\d{8}$")),
    };
    return patterns;
}

// Copies the fields the chat screen needs, so the result no longer depends on the cache's list,
// which a later fetch may replace.
ChatBuddyInfo buddyInfo(const LQChatwelliBuddy &buddy)
{
    ChatBuddyInfo info;
    info.chatUserName = buddy.chatUserName;
    info.nick = buddy.nick;
    info.picturePath = buddy.picturePath;
    info.userName = buddy.userName;
    info.roleId = int(buddy.roleId);
    return info;
}

LQChatwelliCache &cache()
{
    return LQChatwelliCache::shareCache();
}

} // namespace

LQNewContactsViewController::LQNewContactsViewController(QWidget *parent) : CommonViewController(parent) {}

LQNewContactsViewController::~LQNewContactsViewController()
{
    // The notification center and the messaging kit were given this object's address, so both must
    // let go of it before it is destroyed.
    unregisterNotifications();
}

void LQNewContactsViewController::setOpenUrlHandler(std::function<void(const QUrl &)> handler)
{
    // An empty function restores the desktop default, since calling an empty std::function would
    // throw.
    openUrlHandler() = handler ? std::move(handler) : [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

bool LQNewContactsViewController::isMobileNumber(const QString &number)
{
    if (number.isEmpty())
        return false;
    // One matching family is enough. 13800000000 passes on the first pattern, as 138 is followed
    // by eight digits; the same number with dashes or one digit short matches none, so callers
    // must pass the undashed form.
    for (const auto &pattern : mobilePatterns())
        if (pattern.match(number).hasMatch())
            return true;
    return false;
}

QString LQNewContactsViewController::dashedNumber(const QString &number)
{
    // The leading :: is needed: without it the name would resolve to this member, which would then
    // call itself without end.
    return ::dashedNumber(number);
}

QPushButton *LQNewContactsViewController::tabButton(int index) const
{
    // An index other than 0 or 1 gives null, as does a call before the UI is built if the members
    // start out null.
    return index == 0 || index == 1 ? m_tabButtons[index] : nullptr;
}

void LQNewContactsViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    registerNotifications();
    // The UI has to come before reloadTable, which uses the table without checking for it. That
    // first reload shows what the cache already holds, and the fetch after it brings newer data.
    configNewContactsViewControllerUI();
    reloadTable();
    loadBuddyListData();
}

void LQNewContactsViewController::registerNotifications()
{
    // Removing first makes a repeated call harmless: otherwise a second registration could deliver
    // each event twice.
    unregisterNotifications();
    // The callbacks hold a guarded pointer, which turns null when the screen is deleted, so a late
    // call returns early.
    QPointer<LQNewContactsViewController> self(this);
    auto &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kFriendInfoNotification, [self](const platform::Notification &notification) {
        if (!self)
            return;
        // A notification carrying an object means the cached data can be redrawn; one without it
        // only stops the refresh header. Neither case starts a fetch.
        if (notification.object.isValid() && !notification.object.isNull())
            self->reloadTable();
        self->endRefreshing();
    });
    center.addObserver(this, kBuddyInfoChangeNotification, [self](const platform::Notification &) {
        if (self)
            self->refreshDataSource();
    });
    platform::ImKit::shared().addDelegate(this);
}

void LQNewContactsViewController::unregisterNotifications()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::ImKit::shared().removeDelegate(this);
}

int LQNewContactsViewController::underlineX(qint64 index) const
{
    const int w = width();
    // Centres the underline under its half of the screen, at a quarter or three quarters of the
    // width. With a width of 400 and an underline of 100, x is 50 for the first tab and 250 for
    // the second.
    return int(std::lround((index == 0 ? w / 4.0 : 3 * w / 4.0) - m_underlineWidth / 2.0));
}

void LQNewContactsViewController::configNewContactsViewControllerUI()
{
    setAttribute(Qt::WA_StyledBackground);
    // The class selector limits the grey to the screen itself; a bare rule would pass down to the
    // child widgets.
    setStyleSheet(QStringLiteral("LQNewContactsViewController { background: rgb(236, 236, 236); }"));

    m_topTabBarView = new QWidget(view());
    m_topTabBarView->setAttribute(Qt::WA_StyledBackground);
    m_topTabBarView->setStyleSheet(QStringLiteral("background: white;"));
    auto *shadow = new QGraphicsDropShadowEffect(m_topTabBarView);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, -2);
    m_topTabBarView->setGraphicsEffect(shadow);
    const QFont font = UIScreenBounds::systemFont(15);
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(kTabTitles[i], m_topTabBarView);
        button->setCheckable(true);
        button->setFont(font);
        button->setFocusPolicy(Qt::NoFocus);
        // tabBtnAction gets the tab index back by subtracting kTabTagBase from this property.
        button->setProperty("tag", kTabTagBase + i);
        button->setStyleSheet(QStringLiteral("QPushButton { color: rgb(89, 89, 89); background: white; border: none; }"
                                             "QPushButton:checked, QPushButton:pressed { color: rgb(103, 144, 77); }"));
        // The buttons are checkable but in no exclusive group, so tabBtnAction has to keep exactly
        // one of them checked.
        connect(button, &QPushButton::clicked, this, [this, button] { tabBtnAction(button); });
        m_tabButtons[i] = button;
    }
    m_tabButtons[0]->setChecked(true);
    m_currentSelectBtn = m_tabButtons[0];
    auto *divider = new QWidget(m_topTabBarView);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: rgb(229, 229, 229);"));
    m_horizontalLineView = new QWidget(m_topTabBarView);
    m_horizontalLineView->setAttribute(Qt::WA_StyledBackground);
    m_horizontalLineView->setStyleSheet(QStringLiteral("background: %1;").arg(kGreen.name()));
    // Measured from the first title with the buttons' own font and used for both tabs, with 20
    // added so that the line reaches a little past the text. It must be set before the first
    // layout, because underlineX uses it.
    m_underlineWidth = int(std::ceil(NSStringTextSize::textWidthWithFont(kTabTitles[0], font))) + 20;

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, view());
    m_tableView->setBackgroundColor(QColor(237, 236, 237));
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableFooterView(new QWidget);
    auto *blank = new QWidget;
    blank->resize(width(), kBlankHeaderHeight);
    m_tableView->setTableHeaderView(blank);
    m_tableView->registerCellFactory(LQNewContactsCell::kReuseIdentifier, [] { return new LQNewContactsCell; });
    QPointer<LQNewContactsViewController> self(this);
    // The tab is read when the user pulls, not when the header is made, so one handler serves both
    // tabs.
    auto *header = m_tableView->setRefreshHeader([self] {
        if (!self)
            return;
        if (self->m_selectIndex == 0)
            self->loadBuddyListData();
        else
            self->loadClassGroup();
    });
    header->setLastUpdatedTimeHidden(true);
    // An earlier resize returned before placing anything because there was no table yet, so the
    // first layout is run by hand.
    resizeEvent(nullptr);
    // Qt stacks later siblings on top, so without this the table would cover the shadow of the tab
    // bar.
    m_topTabBarView->raise();
}

void LQNewContactsViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (!m_tableView)
        return;
    // Falls back to the whole widget while the content area is still empty.
    const QRect area = contentRect().isEmpty() ? rect() : contentRect();
    const int w = area.width();
    m_topTabBarView->setGeometry(area.x(), area.y(), w, kTabHeight);
    for (int i = 0; i < 2; ++i)
        m_tabButtons[i]->setGeometry(i * w / 2, 0, w / 2, kTabHeight);
    // The divider has no member of its own; it is found by the object name given when it was made.
    if (auto *divider = m_topTabBarView->findChild<QWidget *>(QStringLiteral("divider")))
        divider->setGeometry(w / 2, 7, 1, 26);
    m_horizontalLineView->setGeometry(underlineX(m_selectIndex), 38, m_underlineWidth, 2); // 38.5 high 1.5 on whole pixels
    m_tableView->setGeometry(area.x(), area.y() + kTabHeight, w, qMax(0, area.height() - kTabHeight));
}

void LQNewContactsViewController::tabBtnAction(QPushButton *button)
{
    // Clicking a checkable button has already toggled it by the time this runs, so the shown tab's
    // button would be left unchecked.
    if (!button || button == m_currentSelectBtn) {
        // A tap on the shown tab changes nothing; the button stays checked.
        if (button)
            button->setChecked(true);
        return;
    }
    button->setChecked(true);
    if (m_currentSelectBtn)
        m_currentSelectBtn->setChecked(false);
    // Has to be set before the underline, the fetch and the reload below, which depend on the new
    // index.
    m_selectIndex = button->property("tag").toInt() - kTabTagBase;
    auto *animation = new QPropertyAnimation(m_horizontalLineView, "pos", m_horizontalLineView);
    animation->setDuration(kAnimationMs);
    // With no start value set, the animation runs from where the underline is now, so a quick
    // second switch does not make it jump.
    animation->setEndValue(QPoint(underlineX(m_selectIndex), m_horizontalLineView->y()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    m_currentSelectBtn = button;
    // The cache always holds a class list (empty before the first class
    // fetch), so only the teachers' tab fetches on a switch.
    if (m_selectIndex == 0 && cache().orbydBuddyList().isEmpty())
        loadBuddyListData();
    // Redraws at once from the cache without waiting for a fetch started above.
    reloadTable();
}

void LQNewContactsViewController::reloadTable()
{
    ++m_reloadCount;
    m_tableView->reloadData();
}

void LQNewContactsViewController::endRefreshing()
{
    // Does nothing before the table and its refresh header exist.
    if (auto *header = m_tableView ? m_tableView->refreshHeader() : nullptr)
        header->endRefreshing();
}

void LQNewContactsViewController::loadBuddyListData()
{
    QPointer<LQNewContactsViewController> self(this);
    // The answers are ignored because the table reads the cache itself. The completion may run
    // twice, once for stored data and once for the server's, so it must do only what can be
    // repeated.
    cache().fetchOrbitYardBuddyListWithCompletion([self](const auto &, const auto &) {
        if (!self)
            return;
        // The user may have changed tabs while the fetch ran; the other tab's rows do not depend
        // on this answer. The refresh header is stopped in either case, also after an error.
        if (self->m_selectIndex == 0)
            self->reloadTable();
        self->endRefreshing();
    });
}

void LQNewContactsViewController::loadClassGroup()
{
    QPointer<LQNewContactsViewController> self(this);
    cache().fetchOrbitYradClassListWithCompletion([self](const auto &, const auto &) {
        if (!self)
            return;
        // As with the colleagues, the reload is skipped if the parents' tab is no longer shown.
        if (self->m_selectIndex == 1)
            self->reloadTable();
        self->endRefreshing();
    });
}

void LQNewContactsViewController::refreshDataSource()
{
    // Refetches the colleagues only; the classes are fetched by pulling on their own tab.
    loadBuddyListData();
}

int LQNewContactsViewController::numberOfSectionsInTableView(platform::TableView *)
{
    // The colleagues form a single section without a header, while on the parents' tab each class
    // is a section.
    return m_selectIndex == 0 ? 1 : int(cache().orbydSectionList().size());
}

int LQNewContactsViewController::numberOfRowsInSection(platform::TableView *, int section)
{
    if (m_selectIndex == 0)
        return int(cache().orbydBuddyList().size());
    const auto &sections = cache().orbydSectionList();
    if (section < 0 || section >= sections.size() || !sections.at(section))
        return 0;
    // A closed class of 30 pupils reports 0 rows and an open one 30. The pupils stay in the
    // section either way, so opening it starts no fetch here.
    return sections.at(section)->isExpand ? int(sections.at(section)->students.size()) : 0;
}

platform::TableViewCell *LQNewContactsViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                             const platform::IndexPath &indexPath)
{
    // The cast relies on the factory registered for this identifier, which makes LQNewContactsCell
    // objects.
    auto *cell = static_cast<LQNewContactsCell *>(tableView->dequeueReusableCell(LQNewContactsCell::kReuseIdentifier));
    // These stay empty when the index no longer fits the cache, which gives a blank cell. Both
    // texts and the photo are set on each pass, because a reused cell still shows its former
    // contact; a pupil's signature stays empty.
    QString photo, name, signature;
    if (m_selectIndex == 0) {
        const auto &buddies = cache().orbydBuddyList();
        if (indexPath.row < buddies.size()) {
            const auto &buddy = buddies.at(indexPath.row);
            photo = buddy.picturePath;
            name = buddy.nick;
            signature = buddy.userName;
        }
    } else {
        const auto &sections = cache().orbydSectionList();
        if (indexPath.section < sections.size() && sections.at(indexPath.section)
            && indexPath.row < sections.at(indexPath.section)->students.size()) {
            const auto &student = sections.at(indexPath.section)->students.at(indexPath.row);
            photo = student.photoPath;
            name = student.studentName;
        }
    }
    cell->nickNameLabel()->setText(name);
    cell->signatureLabel()->setText(signature);
    const QImage placeholder = platform::imageNamed(kPlaceholder);
    const QUrl url = ChatContacts::pictureUrl(photo);
    if (url.isEmpty()) {
        // A load started for the cell's former contact could otherwise finish later and replace
        // the placeholder.
        cell->photoImageView()->cancelCurrentImageLoad();
        cell->photoImageView()->setImage(placeholder);
    } else {
        cell->photoImageView()->setImageWithURL(url, placeholder);
    }
    return cell;
}

qreal LQNewContactsViewController::heightForHeaderInSection(platform::TableView *, int)
{
    return m_selectIndex == 0 ? 0 : kSectionHeaderHeight;
}

QWidget *LQNewContactsViewController::viewForHeaderInSection(platform::TableView *, int section)
{
    if (m_selectIndex == 0)
        return nullptr;
    const auto &sections = cache().orbydSectionList();
    if (section < 0 || section >= sections.size() || !sections.at(section))
        return nullptr;
    auto *header = new LQNewContactsGroupSectionView(QRect(0, 0, width(), 35));
    header->setDelegate(this);
    header->setSelected(sections.at(section)->isExpand);
    // The index is how contactsGroupSectionView finds the class again when the header is tapped.
    header->setIndex(section);
    header->titleLabel()->setText(sections.at(section)->sectionName);
    return header;
}

void LQNewContactsViewController::contactsGroupSectionView(LQNewContactsGroupSectionView *view, bool)
{
    const auto &sections = cache().orbydSectionList();
    if (!view || view->index() < 0 || view->index() >= sections.size() || !sections.at(view->index()))
        return;
    // The section is shared with the cache, so the flag survives the reload, and the new header
    // takes its state from it. The flag is flipped here instead of being copied from the header,
    // whose own state was set from it.
    auto &section = *sections.at(view->index());
    section.isExpand = !section.isExpand;
    reloadTable(); // the tapped header is dropped later, after its own event
}

void LQNewContactsViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath)
{
    // Clears the selection first, so the row is not left selected whichever way this method ends.
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Made before the checks, so each early return below has to delete it; past them it is handed
    // to openFrom.
    auto *chat = new ChatViewController;
    if (m_selectIndex == 0) {
        const auto &buddies = cache().orbydBuddyList();
        if (indexPath.row >= buddies.size()) {
            delete chat;
            return;
        }
        const auto &buddy = buddies.at(indexPath.row);
        chat->setChatType(0);
        chat->setChatter(buddy.chatUserName);
        chat->setChatterInfoBuddy(buddyInfo(buddy));
    } else {
        const auto &sections = cache().orbydSectionList();
        if (indexPath.section >= sections.size() || !sections.at(indexPath.section)
            || indexPath.row >= sections.at(indexPath.section)->students.size()) {
            delete chat;
            return;
        }
        const auto &student = sections.at(indexPath.section)->students.at(indexPath.row);
        // A pupil without a family group has nobody to write to, so a message is shown and no chat
        // opens.
        if (student.groupId.isEmpty()) {
            delete chat;
            showMessageWithHUD(kNoChatText);
            return;
        }
        // The family chat is addressed by group id and uses type 2, whereas a colleague's chat
        // uses type 0 and the messaging name.
        chat->setChatType(2);
        chat->setChatter(student.groupId);
        chat->setChatterStudentInfo(ChatPupilInfo{student.groupId, student.studentName, student.photoPath});
    }
    ChatViewController::openFrom(this, chat);
}

bool LQNewContactsViewController::canEditRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    // The row action is a phone call, and pupil rows carry no number.
    return m_selectIndex == 0;
}

QString LQNewContactsViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView *,
                                                                                       const platform::IndexPath &)
{
    return kCallTitle;
}

QColor LQNewContactsViewController::colorForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView *,
                                                                                      const platform::IndexPath &)
{
    return kCallColor;
}

void LQNewContactsViewController::commitEditingStyle(platform::TableView *, platform::TableViewCellEditingStyle,
                                                     const platform::IndexPath &indexPath)
{
    // The row action is the call; nothing is ever deleted here.
    const auto &buddies = cache().orbydBuddyList();
    // Tab and row are checked again, since the list may have changed between the swipe and the tap
    // on the action.
    if (m_selectIndex != 0 || indexPath.row < 0 || indexPath.row >= buddies.size())
        return;
    callBuddy(buddies.at(indexPath.row));
}

void LQNewContactsViewController::callBuddy(const LQChatwelliBuddy &buddy)
{
    // Keeps a copy, because the alert is answered later and a fetch may have replaced the cache's
    // list by then.
    m_currentBuddy = buddy;
    const QString number = buddy.userName;
    // The check runs on the plain number; dashes are added only for the alert's title.
    if (!isMobileNumber(number)) {
        showMessageWithHUD(kInvalidNumberText);
        return;
    }
    QPointer<LQNewContactsViewController> self(this);
    auto *alert = new platform::AlertView(dashedNumber(number), QString(), kCallTitle, {QStringLiteral("取消")},
                                          [self](platform::AlertView *view, int index) {
                                              // Only index 0 on an alert with the call tag goes on
                                              // to dial; other answers leave everything as it was.
                                              if (!self || view->tag() != kCallAlertTag || index != 0
                                                  || !self->m_currentBuddy)
                                                  return;
                                              // The lambda holds no number of its own and reads
                                              // the kept buddy when the answer comes, so the check
                                              // is repeated on that value.
                                              const QString stored = self->m_currentBuddy->userName;
                                              // Only a number that passed the check becomes an address.
                                              if (stored.isEmpty() || !isMobileNumber(stored))
                                                  return;
                                              openUrlHandler()(QUrl(QStringLiteral("tel://") + stored));
                                          });
    alert->setTag(kCallAlertTag);
    alert->show();
}

void LQNewContactsViewController::didAcceptedByBuddy(const QString &)
{
    // The name passed in is not needed: the whole list is fetched again instead of being patched.
    refreshDataSource();
}

void LQNewContactsViewController::didRemovedByBuddy(const QString &)
{
    refreshDataSource();
}

void LQNewContactsViewController::didUpdateBuddyList(const QList<platform::ImBuddy> &, bool isAdd)
{
    // Updates flagged as additions start no fetch here; the others reload the colleagues.
    if (!isAdd)
        refreshDataSource();
}
