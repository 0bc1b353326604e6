#pragma once

#include "homework/HomeworkLook.h"

#include "homework/OCAssignmentsModel.h"
#include "video/LQSmallVideoCell.h"

#include <QList>
#include <QPointer>

#include <memory>

class LQGradeTaskCell;
class QLabel;
class QPushButton;
namespace platform {
class ImageView;
class ViewController;
} // namespace platform

class LQGradeTaskCellDelegate
{
public:
    virtual ~LQGradeTaskCellDelegate() = default;
    virtual void gradeTaskCell(LQGradeTaskCell *cell, int imageViewTapedWithIndex,
                               const QList<platform::ImageView *> &imageViewArray) {}
};

// One homework of the class list: type icon and name, the time, the text,
// up to three pictures or one clip, and how many submissions arrived.
class LQGradeTaskCell final : public LQSmallVideoCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("taskCell");

    LQGradeTaskCell();

    void setTaskModel(const std::shared_ptr<OCAssignmentsModel> &model);
    [[nodiscard]] const std::shared_ptr<OCAssignmentsModel> &taskModel() const { return m_taskModel; }
    void setDelegate(LQGradeTaskCellDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] platform::ImageView *taskImgView() const { return m_row.head; }
    [[nodiscard]] QLabel *taskNameLabel() const { return m_row.name; }
    [[nodiscard]] QLabel *timeLabel() const { return m_row.time; }
    [[nodiscard]] QLabel *taskLabel() const { return m_row.text; }
    [[nodiscard]] QLabel *handNumLabel() const { return m_handNumLabel; }
    [[nodiscard]] QPushButton *choseBtn() const { return m_choseBtn; }
    [[nodiscard]] const QList<platform::ImageView *> &imgViewArray() const { return m_imgViewArray; }
    [[nodiscard]] QString iconName() const { return m_iconName; }

    // The check box of edit mode.
    void setChoseShown(bool shown, bool chosen);

    // "共收到 %@ 份" with the count and its blanks in green (rich text).
    [[nodiscard]] static QString countText(qint64 count);

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<OCAssignmentsModel> m_taskModel;
    LQGradeTaskCellDelegate *m_delegate = nullptr;
    HomeworkLook::RowCard m_row;
    QLabel *m_handNumLabel = nullptr;
    QPushButton *m_choseBtn = nullptr;
    QList<platform::ImageView *> m_imgViewArray;
    QString m_iconName;
};
