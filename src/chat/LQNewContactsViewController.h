#pragma once

#include "chat/LQChatwelliBuddy.h"
#include "chat/LQNewContactsGroupSectionView.h"

#include "platform/kits/im/ImChatManagerDelegate.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QUrl>

#include <functional>
#include <optional>

class QPushButton;

// The "联系人" half of the private-message tab: the teacher's colleagues on
// one tab (a row opens a chat, a swipe offers "呼叫"), the pupils of each
// class on the other (one family group chat per pupil, classes open and
// close). Shows the contact cache's lists row for row and asks it to fetch.
class LQNewContactsViewController final : public CommonViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate,
                                          public platform::ImChatManagerDelegate,
                                          public LQNewContactsGroupSectionViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kClassName = QStringLiteral("LQNewContactsViewController");
    static inline const QString kCallTitle = QStringLiteral("呼叫");
    static inline const QString kInvalidNumberText = QStringLiteral("无效手机号码");
    static inline const QString kNoChatText = QStringLiteral("暂时无法聊天");
    static constexpr int kCallAlertTag = 100234;
    static constexpr int kTabTagBase = 9000;
    static constexpr int kTabHeight = 40;

    explicit LQNewContactsViewController(QWidget *parent = nullptr);
    ~LQNewContactsViewController() override;

    // 0 the teachers' tab, 1 the parents' tab.
    [[nodiscard]] qint64 selectIndex() const { return m_selectIndex; }
    [[nodiscard]] QPushButton *tabButton(int index) const;
    [[nodiscard]] QWidget *horizontalLineView() const { return m_horizontalLineView; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] int reloadCount() const { return m_reloadCount; }

    // A number the five mobile patterns accept; none accepts an empty one.
    [[nodiscard]] static bool isMobileNumber(const QString &number);
    // "13800000001" → "138-0000-0001": a dash after the third and the seventh character.
    [[nodiscard]] static QString dashedNumber(const QString &number);
    // Where "tel:" addresses go; the desktop's opener unless a test sets one.
    static void setOpenUrlHandler(std::function<void(const QUrl &)> handler);

    void tabBtnAction(QPushButton *button);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    bool canEditRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void commitEditingStyle(platform::TableView *tableView, platform::TableViewCellEditingStyle style,
                            const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *tableView, int section) override;
    QWidget *viewForHeaderInSection(platform::TableView *tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView *tableView,
                                                              const platform::IndexPath &indexPath) override;
    QColor colorForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView *tableView,
                                                             const platform::IndexPath &indexPath) override;

    void contactsGroupSectionView(LQNewContactsGroupSectionView *view, bool selected) override;

    void didAcceptedByBuddy(const QString &username) override;
    void didRemovedByBuddy(const QString &username) override;
    void didUpdateBuddyList(const QList<platform::ImBuddy> &changedBuddies, bool isAdd) override;

private:
    void registerNotifications();
    void unregisterNotifications();
    void configNewContactsViewControllerUI();
    void loadBuddyListData();
    void loadClassGroup();
    void refreshDataSource();
    void reloadTable();
    void endRefreshing();
    void callBuddy(const LQChatwelliBuddy &buddy);
    [[nodiscard]] int underlineX(qint64 index) const;

    qint64 m_selectIndex = 0;
    QPushButton *m_currentSelectBtn = nullptr;
    QPushButton *m_tabButtons[2] = {nullptr, nullptr};
    QWidget *m_topTabBarView = nullptr;
    QWidget *m_horizontalLineView = nullptr;
    platform::TableView *m_tableView = nullptr;
    std::optional<LQChatwelliBuddy> m_currentBuddy;
    int m_underlineWidth = 0;
    int m_reloadCount = 0;
};
