/*
 * Declares the detail screen and the Inputs bundle through which the submissions list hands over
 * one row, including text and picture heights that were measured beforehand. Inputs has to be set
 * before the view loads, because the header, the footer and the delete button are built from it
 * once. After that the lists of praises and comments are the changing state, each refilled by its
 * own load method. One object serves as data source and delegate of the inner comment table.
 */
#pragma once

#include "homework/LQTaskInfoCommentModel.h"
#include "homework/LQTaskInfoPraiseModel.h"
#include "homework/OCCompleteAssignmentModel.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class LQSmallVideoPlayView;
class QLabel;
class QLineEdit;
class QPushButton;
class StarRatingView;
namespace platform {
class ImageView;
} // namespace platform

// One pupil's submission on its own screen: the work with its review and
// hearts, the people who praised it and its comments (ten at a time), and a
// comment bar through which the teacher adds a comment.
class LQTaskInfosViewController final : public CommonViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate
{
    Q_OBJECT

public:
    // What the submissions list hands over from the tapped row.
    struct Inputs
    {
        // Goes as text into the list requests but is turned into a number for adding a comment and
        // for deleting, so it must be a decimal number.
        QString completasId;
        QString studentName;
        // Shown as the avatar only when picturePath is empty.
        QImage nameImg;
        QString picturePath;
        QString date;
        QString content;
        // Must be measured for a text as wide as the screen less 24. The header takes it as given,
        // so too small a value cuts the text and everything below moves up.
        double contentLabelHeight = 0;
        QStringList imgsArray;
        QStringList thusImgsArray;
        // Room for the pictures or the clip, which share one container. With 0 the review follows
        // directly under the text.
        double contentImgsHeight = 0;
        // The first four characters are shown in green, the fifth is left uncoloured and the rest
        // is grey. When empty, the review label stays blank.
        QString reviewContent;
        double reviewContentLabelHeight = 0;
        QString reviewFewStar;
        // Counts only towards the total height of the header; the stars themselves have a fixed
        // size.
        double fewStarHeight = 0;
        // Not used as a height itself: it only decides whether the comments tab takes 60% of the
        // screen height or all of it.
        double commentsViewheight = 0;
        // May be null, which is treated as a submission without a clip. It is shared, not copied,
        // so changes made elsewhere to the same object are seen here.
        std::shared_ptr<OCCompleteAssignmentModel> model;
        platform::IndexPath indexpath;
        // Sets the height of the praise tab before the praises themselves have been loaded.
        quint64 praiseCount = 0;
        bool isSelf = false;
        QString isPublic;
    };

    explicit LQTaskInfosViewController(QWidget *parent = nullptr);
    ~LQTaskInfosViewController() override;

    // Copies the values and redraws nothing. A later call leaves the built header as it is, though
    // the next requests would use the new completasId.
    void setInputs(const Inputs &inputs) { m_inputs = inputs; }
    [[nodiscard]] const Inputs &inputs() const { return m_inputs; }

    [[nodiscard]] const QList<LQTaskInfoPraiseModel> &praiseList() const { return m_praiseList; }
    [[nodiscard]] const QList<LQTaskInfoCommentModel> &discussList() const { return m_discussList; }
    // Null until viewDidLoad has built the footer, like the other view accessors here before their
    // views exist.
    [[nodiscard]] platform::TableView *tableViewT() const { return m_tableViewT; }
    [[nodiscard]] QPushButton *praiseBtn() const { return m_praiseBtn; }
    [[nodiscard]] QPushButton *commentBtn() const { return m_commentBtn; }
    [[nodiscard]] QPushButton *inputBtn() const { return m_inputBtn; }
    [[nodiscard]] QLineEdit *commentTextField() const { return m_commentTextField; }
    [[nodiscard]] LQSmallVideoPlayView *headView() const { return m_headView; }
    [[nodiscard]] QWidget *footView() const { return m_footView; }
    [[nodiscard]] QWidget *praiseGrid() const { return m_praiseGrid; }
    [[nodiscard]] StarRatingView *scoreContentView() const { return m_score; }
    [[nodiscard]] QLabel *teacherLabel() const { return m_teacherLabel; }
    [[nodiscard]] const QList<platform::ImageView *> &imageViewArray() const { return m_imageViewArray; }
    // Covers the loads of praises and comments only. Sending a comment and deleting the submission
    // are not counted.
    [[nodiscard]] bool isFetching() const { return m_pending > 0; }
    // The public switch of the header: shown only for the submitter's own view.
    [[nodiscard]] QPushButton *switchBtn() const { return m_switchBtn; }

    void praiseBtnClick();
    void commentBtnClick();
    void inputBtnClick();
    void loadPraises();
    // With `more` false the list is replaced from the start; with true the next page is appended
    // to the rows held.
    void loadComments(bool more);
    void sendComment();
    // "删除" (only with `isSelf`): asks, then deletes the submission.
    void editBtnClick();

    static inline const QString kTitle = QStringLiteral("详情");
    static inline const QString kPageName = QStringLiteral("作业详情");
    static inline const QString kFetchFailed = QStringLiteral("获取数据失败");
    static inline const QString kEmptyComment = QStringLiteral("请输入内容!");
    static inline const QString kCommented = QStringLiteral("发表班级作业评论成功");
    static inline const QString kCommentFailed = QStringLiteral("暂无班级作业评论失败");
    // Observers find the notification by this exact text, so poster and observers must keep using
    // the same one. The same goes for the two notification names below.
    static inline const QString kCommentNotification = QStringLiteral("GradeTaskInfoCommentNotification");
    static inline const QString kDeleteTitle = QStringLiteral("删除后不可恢复");
    static inline const QString kDeleted = QStringLiteral("删除成功");
    static inline const QString kDeleteFailed = QStringLiteral("删除失败，请稍后重试!");
    static inline const QString kStatusNotification = QStringLiteral("GradeTaskStatusNotification");
    static inline const QString kInfoNotification = QStringLiteral("GradeTaskInfoNotification");
    // The page size asked for, not a promise: loadComments accepts shorter pages and takes only an
    // empty one as the end.
    static constexpr int kCommentLimit = 10;

    // These row methods answer for m_tableViewT alone, as the outer table is given no data source.
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void deleteSubmission();
    void buildFooter();
    void layoutHeaderVideo();
    [[nodiscard]] bool hasVideo() const;
    void fillPraiseGrid();
    void setFooterHeight(int height);
    [[nodiscard]] int praiseFooterHeight() const;

    Inputs m_inputs;
    QList<LQTaskInfoPraiseModel> m_praiseList;
    QList<LQTaskInfoCommentModel> m_discussList;
    // The outer table, which carries m_headView and m_footView. The inner m_tableViewT lies within
    // that footer and shows the comments.
    platform::TableView *m_tableView = nullptr;
    LQSmallVideoPlayView *m_headView = nullptr;
    QWidget *m_footView = nullptr;
    QPushButton *m_praiseBtn = nullptr;
    QPushButton *m_commentBtn = nullptr;
    QWidget *m_goLabel = nullptr;
    QPushButton *m_inputBtn = nullptr;
    QWidget *m_praiseGrid = nullptr;
    platform::TableView *m_tableViewT = nullptr;
    QWidget *m_commentSubmitView = nullptr;
    QLineEdit *m_commentTextField = nullptr;
    StarRatingView *m_score = nullptr;
    QPushButton *m_switchBtn = nullptr;
    QLabel *m_teacherLabel = nullptr;
    // Filled by buildHeader and read again when a picture is tapped, so it must stay in step with
    // the views in the header.
    QList<platform::ImageView *> m_imageViewArray;
    // Each first-page load of the comments is a new generation; an older
    // reply (or a "more" of an older list) is dropped.
    int m_commentGeneration = 0;
    // Raised by each loadPraises; a reply that carries an older number is ignored, so the last
    // request wins whatever the order of the replies.
    int m_praiseGeneration = 0;
    // Each load adds one and its reply takes one away, even when the reply is stale or an error.
    int m_pending = 0;
};
