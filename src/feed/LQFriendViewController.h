/*
 * Declares the controller that serves as data source and delegate of its own table and also
 * receives the callbacks of the cells, the composer and the detail page. The table reads its row
 * count straight from m_friednList, so the list is the shared state behind paging, publishing and
 * removal, and the table has to be told when it changes. Page requests and their replies are tied
 * together by a ListPulls::Page value, a generation number and a count of pending requests. The
 * comment target and the pending share are kept in members between the step that sets them and the
 * step that uses them. CommonViewController has to stay the first base, because Qt's moc expects
 * the QObject base there.
 */
#pragma once

#include "feed/FeedDelegates.h"
#include "feed/FeedSupport.h"
#include "feed/FriendTableViewCell.h"
#include "feed/LQTalkReminds.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"
#include "ui/ListPulls.h"
#include "ui/Outbox.h"

#include <QList>
#include <QPointer>

// Forward declarations are enough here because the class just stores and returns pointers; code
// that calls into these widgets through the accessors has to include their headers itself.
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class ImageView;
}

// The class circle: the posts of the user's classes page by page under a
// banner with the user's background and avatar, a banner of new reminders,
// comments and replies, the post menu (freeze, delete, share), publishing
// what the composer hands over and sharing it outside.
class LQFriendViewController final : public CommonViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public FriendTableViewDelegate,
                                     public SendDiscussViewControllerDelegate,
                                     public FriendDetailViewControllerDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("班级圈");
    static inline const QString kListAction = QStringLiteral("talkRecord_findTalkRecordsByUserId.action");
    static inline const QString kRemindsAction = QStringLiteral("talkRecord_findRemindsByUserId.action");
    // Bound by reference, so it names the same string object as FeedSupport. No copy is made
    // during static initialization, which keeps it independent of the order in which source files
    // are initialized.
    static inline const QString &kPublishAction = FeedSupport::kPublishAction;
    static inline const QString kNoNewData = QStringLiteral("暂无新数据");
    static inline const QString kCommentPlaceholder = QStringLiteral("说些什么吧...");
    static constexpr int kPageSize = 10;

    explicit LQFriendViewController(QWidget *parent = nullptr);
    ~LQFriendViewController() override;

    // Returns the live list and not a snapshot: a reference kept by the caller sees later changes
    // and is valid only as long as the controller. Iterators taken from it don't survive a refresh
    // or a removal.
    [[nodiscard]] const QList<LQFriendModelPtr> &friednList() const { return m_friednList; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QWidget *messageNoticeView() const { return m_messageNoticeView; }
    [[nodiscard]] QLabel *messageNoticeLabel() const { return m_messageNoticeLabel; }
    [[nodiscard]] QWidget *commentSubmitView() const { return m_commentSubmitView; }
    [[nodiscard]] QLineEdit *commentTextField() const { return m_commentTextField; }
    // Null until the header is assigned, as are the notice view, its label and the background
    // image, so a caller has to check before using them early.
    [[nodiscard]] QWidget *tableHeaderview() const { return m_tableHeaderview; }
    [[nodiscard]] platform::ImageView *headerBackgroundImageView() const { return m_headerBackgroundImageView; }
    // Derived from a counter and not a flag, so overlapping requests keep it true until the last
    // one is counted off: with two pending, the first reply leaves 1 and the page still counts as
    // loading.
    [[nodiscard]] bool isPageLoading() const { return m_pendingPages > 0; }
    // How long the pull and load-more wait before asking (2 s; tests shorten it).
    static void setPagingDelay(int milliseconds);

    // Composer hand-over.
    QString SendClassDiscuss(const QString &text, const QVariantList &images, int shareIndex,
                             const QString &permissionType, const QList<ClassModel> &classArray,
                             const QString &replacing = {}) override;
    // The second argument tells the overloads apart: a picture list above, a clip path here. C++
    // takes default arguments from the static type of the call, so the default of replacing should
    // match the one in the delegate interface, or calls through the base behave differently.
    QString SendClassDiscuss(const QString &text, const QString &videoPath, const QImage &thumbnail, int shareIndex,
                             const QString &permissionType, const QList<ClassModel> &classArray,
                             const QString &replacing = {}) override;
    void friendDetailViewControllerRemoveTalkRecord(FriendDetailViewController *detail,
                                                     const LQFriendModelPtr &post) override;

    // Table.
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_friednList.size()); }
    // indexPath.row is a position in m_friednList, since the row count is the list's size: 3 posts
    // give rows 0 to 2. The section plays no part in that count, so each section would show the
    // same list.
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    void didEndDisplayingCell(platform::TableView *, platform::TableViewCell *cell,
                              const platform::IndexPath &indexPath) override;

    // Cells.
    void friendTableViewCellImageViewTaped(FriendTableViewCell *cell, int index,
                                           const QList<platform::ImageView *> &imageViewArray) override;
    void friendTableViewCellSeeBtnClick(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellMoreButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellHeadImageTap(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellShareButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post) override;
    void friendTableViewCellCommentClicked(FriendTableViewCell *cell, const LQDiscussModel &discuss, int index,
                                           FriendDiscussCell *discussCell) override;
    bool friendTableViewCellCommentInputTapped(FriendTableViewCell *cell) override;
    void addCell(FriendTableViewCell *cell) override;

    void addHttpData();
    void loadNewData();
    void loadMoreData();
    void requestNotice();
    void messsageNoticeViewTap();
    void reportBtnClick();
    void headPhotoImageViewTap();
    void changeBtnClick();
    // Sends what the comment bar holds to its post.
    void sendComment();
    void deleteDiscuss(const LQDiscussModel &discuss);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestPage(ListPulls::Page page);
    void fetchCurrentBackground();
    // Takes the same page value as requestPage, so a reply is applied as the kind of page that was
    // asked for. It gets no generation number and so can't itself tell a stale reply from a
    // current one.
    void applyPage(ListPulls::Page page, const QJsonObject &reply);
    void buildHeader();
    void layoutHeader();
    void showMessageNotice(qint64 count, const QString &picturePath);
    void hideMessageNotice();
    // The answered comment comes as a pointer so that it can be absent, a distinction
    // m_currentRefDiscussModel keeps by being optional.
    void beginComment(const LQFriendModelPtr &post, const LQDiscussModel *answered, const QString &nick);
    void endComment();
    // The parameters are the union of both SendClassDiscuss overloads, so a picture post and a
    // clip post fit one call, with the media that doesn't apply left empty.
    [[nodiscard]] QString post(const QString &text, const QVariantList &images, const QString &videoPath,
                               const QImage &thumbnail, int shareIndex, const QString &permissionType,
                               const QList<ClassModel> &classArray, const QString &replacing);
    [[nodiscard]] Outbox::Sent whenPublished();
    // Has no parameters, so what it shares has to be in the m_share members before the call.
    void sharePostToPlatform();
    void removePost(const LQFriendModelPtr &post);
    [[nodiscard]] QImage firstPicture(FriendTableViewCell *cell) const;

    platform::TableView *const m_tableView;
    QWidget *m_tableHeaderview = nullptr;
    platform::ImageView *m_headerBackgroundImageView = nullptr;
    platform::ImageView *m_userHeadPhotoImageView = nullptr;
    QWidget *m_messageNoticeView = nullptr;
    platform::ImageView *m_messageNoticeImageView = nullptr;
    QLabel *m_messageNoticeLabel = nullptr;
    // Const pointers have to be set in the constructor's initializer list, and members are
    // initialized in declaration order. Keep the submit view before the text field, so that the
    // field can be built with it as parent.
    QWidget *const m_commentMaskView;
    QWidget *const m_commentSubmitView;
    QLineEdit *const m_commentTextField;
    QList<LQFriendModelPtr> m_friednList;
    bool m_hasList = false;
    QList<LQTalkReminds> m_remindsArray;
    // Weak, so an unfinished comment doesn't keep a post alive once the list has dropped it. Lock
    // it and test the result before each use.
    std::weak_ptr<LQFriendModel> m_currentRefFriendModel;
    // Holds its own copy of the comment, so it stays valid when the post's comments change.
    std::optional<LQDiscussModel> m_currentRefDiscussModel;
    int m_pageGeneration = 0; // a refresh or first page makes older page replies stale
    int m_pendingPages = 0;
    // There is one set of share fields, so they describe one pending share at a time and a later
    // one overwrites it.
    int m_sharePlatform = 0;
    QString m_shareContent;
    QImage m_shareImage;
    QString m_shareTalkRecordId;
    QString m_shareToken;
};
