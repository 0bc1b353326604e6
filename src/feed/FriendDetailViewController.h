/*
 * Declares a screen that is its own table data source, table delegate and header cell delegate, so
 * comment rows and post actions meet in one object. The setters only store values and viewDidLoad
 * reads them, so the post or the id must be set before the view loads. The rows and the total come
 * from accepted replies.
 */
#pragma once

#include "feed/FeedDelegates.h"
#include "feed/FriendTableViewCell.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QPointer>

// One post with all its comments, ten at a time, under the post cell as
// header. Opened from the timeline with its record and as its delegate, or
// by id alone from a reminder or a growth record.
class FriendDetailViewController final : public CommonViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public FriendTableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("详情");
    static inline const QString kPostAction = QStringLiteral("talkRecord_findTalkRecordById.action");
    static inline const QString kListAction = QStringLiteral("discuss_getDiscussListByTalkRecordId.action");
    static constexpr int kPageLimit = 10;

    explicit FriendDetailViewController(QWidget *parent = nullptr);
    ~FriendDetailViewController() override;

    // Keeps a shared pointer, not a copy: a comment deleted here also disappears from the post for
    // whoever else holds it. Setting it after loading does not rebuild the header.
    void setFriendModel(const LQFriendModelPtr &post) { m_friendModel = post; }
    [[nodiscard]] LQFriendModelPtr friendModel() const { return m_friendModel; }
    void setIndexPath(const platform::IndexPath &indexPath) { m_indexPath = indexPath; }
    // Used only when no post was set; 0 means no id.
    void setTalkRecordId(qint64 talkRecordId) { m_talkRecordId = talkRecordId; }
    void setDelegate(FriendDetailViewControllerDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] const QList<LQDiscussModel> &dataSource() const { return m_dataSource; }
    // The count given by the last accepted reply, 0 before the first. It can exceed the rows held
    // while pages remain.
    [[nodiscard]] qint64 totalCount() const { return m_totalCount; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] FriendTableViewCell *tableViewHeader() const { return m_tableViewHeader; }

    void loadNewData();
    void loadMoreData();
    void deleteDiscussById(const LQDiscussModel &discuss);

    // The section is ignored: the comments form a single list.
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_dataSource.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;

    void friendTableViewCellImageViewTaped(FriendTableViewCell *cell, int index,
                                           const QList<platform::ImageView *> &imageViewArray) override;
    void friendTableViewCellSeeBtnClick(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellMoreButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellHeadImageTap(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellShareButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestTalkRecord();
    void requestData(qsizetype start, bool isMore);
    void showHeader();
    void removePost();

    platform::TableView *const m_tableView;
    // Null as long as no post is known; showHeader replaces it.
    FriendTableViewCell *m_tableViewHeader = nullptr;
    LQFriendModelPtr m_friendModel;
    // Passed on to the video manager when the header's video is laid out.
    platform::IndexPath m_indexPath;
    qint64 m_talkRecordId = 0;
    FriendDetailViewControllerDelegate *m_delegate = nullptr; // the timeline, which outlives a pushed detail
    QList<LQDiscussModel> m_dataSource;
    qint64 m_totalCount = 0;
    // Raised by each first-page request that has a post; a reply carrying an older number is
    // dropped.
    int m_generation = 0;
};
