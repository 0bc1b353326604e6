#pragma once

#include "chat/ChatContacts.h"
#include "chat/TCChatNoticeView.h"

#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/kits/im/ImConversation.h"
#include "platform/ui/TableView.h"
#include "ui/BaseViewController.h"

#include <QHash>

class ConversationCell;

// The "消息" half of the private-message tab: the conversations newest first,
// without the online expert's, with the connection banner as the header.
class ConversationsViewController : public BaseViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::ImChatManagerDelegate,
                                    public TCChatNoticeViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kExpertAccount = QStringLiteral("35855572");
    static inline const QString kEmptyTitle = QStringLiteral("暂时还没有私信哦");
    static constexpr int kBannerHeight = 36;

    explicit ConversationsViewController(QWidget *parent = nullptr);
    ~ConversationsViewController() override;

    void refreshDataSource();
    [[nodiscard]] const QList<platform::ImConversationPtr> &dataSource() const { return m_dataSource; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] TCChatNoticeView *noticeView() const { return m_noticeView; }
    [[nodiscard]] bool isBannerShown() const { return m_bannerShown; }
    [[nodiscard]] QWidget *emptyView() const { return m_emptyView; }

    // The short form of a message kind ("[图片]"…), empty for text and others.
    [[nodiscard]] static QString kindLabel(int bodyKind);

    void ChatNoticeViewClicked(TCChatNoticeView *view) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    bool canEditRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void commitEditingStyle(platform::TableView *tableView, platform::TableViewCellEditingStyle style,
                            const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    void didConnectionStateChanged(int connectionState) override;
    void didLoginFromOtherDevice() override;
    void didUpdateConversationList() override;
    void didUpdateConversations(const QStringList &chatters) override;
    void didFinishedReceiveOfflineMessages(const QList<platform::ImMessagePtr> &offlineMessages) override;
    void didRemovedByBuddy(const QString &username) override;
    void didUpdateBuddyList(const QList<platform::ImBuddy> &changedBuddies, bool isAdd) override;

private:
    // What a row shows that the store would be asked again at every redraw:
    // its newest message (which also orders the list) and its unread count
    // (-1 until a redraw first needs it).
    struct RowState
    {
        platform::ImMessagePtr latest;
        int unread = -1;
    };

    [[nodiscard]] int rowOf(const QString &chatter) const;
    [[nodiscard]] qint64 timeOf(const QString &chatter) const;
    // Whether `conversation` is listed above a row of `time` and `chatter`:
    // newest first, ties by name, the same for a reload and a single move.
    [[nodiscard]] bool listedBefore(const platform::ImConversationPtr &conversation, qint64 time,
                                    const QString &chatter) const;
    // `sameConversation`: the cell shows this row's conversation already,
    // and only what its messages change is set again.
    void configureCell(ConversationCell *cell, int row, bool sameConversation = false);
    void configureIdentity(ConversationCell *cell, const platform::ImConversationPtr &conversation);
    void removeEmptyConversationsFromDB();
    void registerNotifications();
    void unregisterNotifications();
    void showBanner(int type);
    void hideBanner();
    void fetchStudentByGroupId(const QString &groupId);
    // Someone who is not a colleague (a parent writing first): the school's
    // record of that messaging user, asked for once while the list lives.
    void fetchUserInfo(const QString &chatter);
    // A one-to-one conversation's other side as far as it is known: a
    // colleague from the staff cache, else a parent fetched for the row.
    [[nodiscard]] std::optional<ChatBuddyInfo> buddyFor(const QString &chatter) const;

    platform::TableView *m_tableView = nullptr;
    TCChatNoticeView *m_noticeView = nullptr;
    QWidget *m_emptyView = nullptr;
    QList<platform::ImConversationPtr> m_dataSource;
    QHash<QString, RowState> m_rows; // by chatter, for the rows listed
    QHash<QString, ChatPupilInfo> m_studentDict;
    QHash<QString, QPair<QString, QString>> m_userDict; // lower-cased name -> (nick, picture path)
    QSet<QString> m_fetching;
    bool m_bannerShown = false;
};
