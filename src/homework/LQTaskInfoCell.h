#pragma once

#include "homework/HomeworkLook.h"

#include "homework/OCCompleteAssignmentModel.h"
#include "video/LQSmallVideoCell.h"

#include <QList>
#include <QWidget>

#include <memory>

class LQTaskInfoCell;
class QLabel;
class QPushButton;
class StarRatingView;
namespace platform {
class ImageView;
class ViewController;
} // namespace platform

class taskInfoCellDelegate
{
public:
    virtual ~taskInfoCellDelegate() = default;
    virtual void commentBtnClicked(QPushButton *button) {}
    virtual void taskInfoCell(LQTaskInfoCell *cell, int imageViewTapedWithIndex,
                              const QList<platform::ImageView *> &imageViewArray) {}
};

// One comment inside a submission row: avatar, name, time and text.
class LQTaskCommentCell final : public QWidget
{
    Q_OBJECT

public:
    explicit LQTaskCommentCell(QWidget *parent = nullptr);
    void setCommentModel(const OCAssignmentDisscussModel &model);
    [[nodiscard]] const OCAssignmentDisscussModel &commentModel() const { return m_commentModel; }
    [[nodiscard]] QLabel *conmentLabel() const { return m_conmentLabel; }

private:
    OCAssignmentDisscussModel m_commentModel;
    platform::ImageView *m_nameImgView = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_conmentLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
};

// A pupil's submission in the submissions list: avatar, name and time, the
// text, up to three pictures or one clip, the review with its hearts, the
// first comments, the praise count and the button that starts a review.
class LQTaskInfoCell final : public LQSmallVideoCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("taskInfoCell");
    static inline const QString kNoName = QStringLiteral("宝宝姓名");
    static inline const QString kNoReview = QStringLiteral("教师暂未点评");

    LQTaskInfoCell();

    // Fills the whole row; a record without review or praise count gets
    // "教师暂未点评" and 0 written into it.
    void setInfoModel(const std::shared_ptr<OCCompleteAssignmentModel> &model);
    [[nodiscard]] const std::shared_ptr<OCCompleteAssignmentModel> &infoModel() const { return m_infoModel; }
    void setDelegate(taskInfoCellDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] platform::ImageView *nameImgView() const { return m_row.head; }
    [[nodiscard]] QLabel *nameLabel() const { return m_row.name; }
    [[nodiscard]] QLabel *timeLabel() const { return m_row.time; }
    [[nodiscard]] QLabel *taskLabel() const { return m_row.text; }
    [[nodiscard]] QLabel *teacherLabel() const { return m_teacherLabel; }
    [[nodiscard]] StarRatingView *scoreContetView() const { return m_scoreContetView; }
    [[nodiscard]] QLabel *praiseLabel() const { return m_praiseLabel; }
    [[nodiscard]] QPushButton *commentBtn() const { return m_commentBtn; }
    [[nodiscard]] QPushButton *choseBtn() const { return m_choseBtn; }
    [[nodiscard]] const QList<platform::ImageView *> &imgViewArray() const { return m_imgViewArray; }
    [[nodiscard]] QList<LQTaskCommentCell *> commentRows() const;
    // The plain text of the review line ("教师点评  " and the review).
    [[nodiscard]] QString reviewPlainText() const { return m_reviewPlain; }

    void setChoseShown(bool shown, bool chosen);

    // Rows of the inner comment list: three when there are more than four.
    [[nodiscard]] static int innerRows(qsizetype comments) { return comments > 4 ? 3 : int(comments); }

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<OCCompleteAssignmentModel> m_infoModel;
    taskInfoCellDelegate *m_delegate = nullptr;
    HomeworkLook::RowCard m_row;
    QWidget *m_reviewBox = nullptr;
    QWidget *m_barLine = nullptr;
    QLabel *m_teacherLabel = nullptr;
    StarRatingView *m_scoreContetView = nullptr;
    QWidget *m_tableView = nullptr;
    QLabel *m_praiseLabel = nullptr;
    QPushButton *m_commentBtn = nullptr;
    QPushButton *m_choseBtn = nullptr;
    QList<platform::ImageView *> m_imgViewArray;
    QString m_reviewPlain;
};
