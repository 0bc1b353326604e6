#pragma once

#include "feed/LQFriendModel.h"
#include "video/LQSmallVideoCell.h"

#include <QList>
#include <QPointer>

class FriendDiscussCell;
class FriendTableViewCell;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class ImageView;
}

// What a post cell reports; every operation is optional.
class FriendTableViewDelegate
{
public:
    virtual ~FriendTableViewDelegate() = default;
    virtual void friendTableViewCellImageViewTaped(FriendTableViewCell *cell, int index,
                                                   const QList<platform::ImageView *> &imageViewArray) {}
    virtual void friendTableViewCellSeeBtnClick(FriendTableViewCell *cell, const LQFriendModelPtr &post) {}
    virtual void friendTableViewCellMoreButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post) {}
    virtual void friendTableViewCellHeadImageTap(FriendTableViewCell *cell, const LQFriendModelPtr &post) {}
    virtual void friendTableViewCellShareButtonClicked(FriendTableViewCell *cell, const LQFriendModelPtr &post) {}
    virtual void friendTableViewCellCommentClicked(FriendTableViewCell *cell, const LQDiscussModel &discuss, int index,
                                                   FriendDiscussCell *discussCell) {}
    // The cell's comment input was tapped; true when the screen takes the comment over.
    virtual bool friendTableViewCellCommentInputTapped(FriendTableViewCell *cell) { return false; }
    // A comment sent from the cell itself was stored.
    virtual void addCell(FriendTableViewCell *cell) {}
};

// One class-circle post: avatar, name, time, text, up to nine picture tiles
// or a clip, the like row, the comments and a comment input. Heights come
// from the post record; the cell only places its parts. The cell likes,
// unlikes and sends its own comments; everything else goes to the delegate.
class FriendTableViewCell final : public LQSmallVideoCell
{
    Q_OBJECT

public:
    static constexpr int kTileCount = 9;
    static inline const QString kNoPraise = QStringLiteral("还没人赞");
    static inline const QString kPraiseFormat = QStringLiteral("%1人觉得赞");
    static inline const QString kPraiseAction = QStringLiteral("talkRecord_updatePraiseCount.action");
    static inline const QString kCancelPraiseAction = QStringLiteral("talkRecord_canelPraise.action");
    static inline const QString kAddDiscussAction = QStringLiteral("discuss_addDiscussByTalkRecordId.action");

    explicit FriendTableViewCell(const QString &reuseIdentifier = {}, QWidget *parent = nullptr);

    void setFriendModel(const LQFriendModelPtr &post);
    [[nodiscard]] LQFriendModelPtr friendModel() const { return m_post; }
    void setDelegate(FriendTableViewDelegate *delegate) { m_delegate = delegate; }
    // The detail screen's header: 8-point margins, no comments, no input.
    void setDetailHeader(bool header);

    [[nodiscard]] QWidget *cellContentView() const { return m_card; }
    [[nodiscard]] QWidget *imageContentView() const { return m_imageContentView; }
    [[nodiscard]] const QList<platform::ImageView *> &imgViewArray() const { return m_tiles; }
    [[nodiscard]] platform::ImageView *headImage() const { return m_headImage; }
    [[nodiscard]] QLabel *nameLabel() const { return m_nameLabel; }
    [[nodiscard]] QLabel *dateLabel() const { return m_dateLabel; }
    [[nodiscard]] QLabel *contentLabel() const { return m_contentLabel; }
    [[nodiscard]] QLabel *praiseLabel() const { return m_praiseLabel; }
    [[nodiscard]] QPushButton *praiseBtn() const { return m_praiseBtn; }
    [[nodiscard]] QPushButton *moreButton() const { return m_moreButton; }
    [[nodiscard]] QPushButton *shareButton() const { return m_shareButton; }
    [[nodiscard]] QPushButton *seeBtn() const { return m_seeBtn; }
    [[nodiscard]] QLineEdit *commentInput() const { return m_commentInput; }
    [[nodiscard]] QPushButton *sendBtn() const { return m_sendBtn; }
    [[nodiscard]] QWidget *commentView() const { return m_commentView; }
    [[nodiscard]] QList<FriendDiscussCell *> discussCells() const;
    [[nodiscard]] QWidget *playerView() const { return m_playerView; }

    void prepareForReuse() override;

    // A tap on the poster's name: the name only tells where it will lead.
    static inline const QString kNickTapMessage = QStringLiteral("进入个人简单介绍页面");
    void nickBtnClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPost();
    void loadImages();
    void layoutComments();
    void praiseBtnClick();
    void sendBtnClick();
    void showPraise(qint64 count, bool always);

    QWidget *const m_card;
    platform::ImageView *const m_headImage;
    QLabel *const m_nameLabel;
    QLabel *const m_dateLabel;
    QLabel *const m_contentLabel;
    QWidget *const m_imageContentView;
    QList<platform::ImageView *> m_tiles;
    QWidget *const m_playerView;
    QPushButton *const m_praiseBtn;
    QLabel *const m_praiseLabel;
    QPushButton *const m_seeBtn;
    QPushButton *const m_shareButton;
    QPushButton *const m_moreButton;
    QWidget *const m_commentView;
    QWidget *const m_commentBar;
    QLineEdit *const m_commentInput;
    QPushButton *const m_sendBtn;
    QList<FriendDiscussCell *> m_discussCells;
    LQFriendModelPtr m_post;
    FriendTableViewDelegate *m_delegate = nullptr; // the screen that shows the cell
    QString m_refDiscussid;
    bool m_detailHeader = false;
    int m_topMargin = 4;
};
