/*
 * Declares the screen as one object that plays three parts: the table's row source and delegate,
 * the listener for taps inside its cells, and the receiver of a chosen number of hearts. Those
 * parts share the rows held, the rows chosen and the edit flag, so a change to one of these
 * affects what the others work on. Loading is split into the public download methods and a private
 * first-page load that takes a validity test and two follow-up steps. Reviews go through one
 * private method that takes a list of ids, so it can serve one submission as well as several.
 */
#pragma once

#include "homework/HomeworkClipList.h"
#include "homework/HomeworkLook.h"

#include "homework/LQHeartCommentViewController.h"
#include "homework/LQTaskInfoCell.h"
#include "homework/OCAssignmentsModel.h"
#include "homework/OCCompleteAssignmentModel.h"
#include "platform/ui/TableView.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class BarButtonItem;
} // namespace platform

// "作业详情": the submissions of one homework under the homework itself.
// Outside edit mode a submission is reviewed with text and hearts from the
// comment bar; in edit mode several get the same hearts or are deleted.
class LQTaskInfoViewController final : public HomeworkClipList,
                                       public taskInfoCellDelegate,
                                       public numOfHeartDelegate
{
    Q_OBJECT

public:
    using Rows = QList<std::shared_ptr<OCCompleteAssignmentModel>>;

    explicit LQTaskInfoViewController(QWidget *parent = nullptr);

    // Only stores the shared pointer, and null is accepted. No load and no redraw starts here, so
    // a caller that changes the homework must ask for the data itself.
    void setAssignmentsModel(const std::shared_ptr<OCAssignmentsModel> &model) { m_assignmentsModel = model; }
    [[nodiscard]] const std::shared_ptr<OCAssignmentsModel> &assignmentsModel() const { return m_assignmentsModel; }

    [[nodiscard]] const Rows &taskModelArray() const { return m_taskModelArray; }
    [[nodiscard]] const Rows &choseModelArray() const { return m_choseModelArray; }
    [[nodiscard]] platform::BarButtonItem *rightItem() const { return m_rightItem; }
    [[nodiscard]] QWidget *sheetView() const { return m_sheetView; }
    // The buttons are kept as guarded pointers, so an entry turns null by itself once its button
    // has been deleted with the sheet.
    [[nodiscard]] QPushButton *sheetButton(int row) const;
    [[nodiscard]] QWidget *commentSubmitView() const { return m_commentSubmitView; }
    [[nodiscard]] QLineEdit *commentTextField() const { return m_commentTextField; }
    [[nodiscard]] QPushButton *heartBtn() const { return m_heartBtn; }
    [[nodiscard]] QLabel *heartNumLabel() const { return m_heartNumLabel; }
    [[nodiscard]] QString numHeartWhthoutEditor() const { return m_numHeartWhthoutEditor; }
    [[nodiscard]] bool isEditor() const { return m_isEditor; }
    // Asks m_loads directly, so there is no second busy flag that would have to be kept in step
    // with the loads.
    [[nodiscard]] bool isFetching() const { return m_loads.busy(); }
    [[nodiscard]] const std::shared_ptr<OCCompleteAssignmentModel> &curCompletAssignmentModel() const
    {
        return m_curCompletAssignmentModel;
    }

    void downloadData();
    void downloadNewData();
    void downloadMoreData();
    void editorIteamClick();
    void sheetRowTapped(int row);
    void hearBtnClickedWhenComment();
    void sendReview();
    void endEditing();

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void commentBtnClicked(QPushButton *button) override;
    void taskInfoCell(LQTaskInfoCell *cell, int index, const QList<platform::ImageView *> &views) override;
    // The count arrives as a number, while m_numHeartWhthoutEditor and the hearts of sendReviewOf
    // are text.
    void getNumOfHeart(qint64 hearts) override;

    // Inline static members give the whole program one object for each text. They are built at
    // program start, so don't read them from the initialiser of a static object in another source
    // file.
    static inline const QString kTitle = QStringLiteral("作业详情");
    static inline const QString kPageName = QStringLiteral("完成作业");
    static inline const QString kNothingToEdit = QStringLiteral("没有作业可编辑");
    static inline const QString kChooseToReview = QStringLiteral("请先选择要点评的作业");
    static inline const QString kChooseToDelete = QStringLiteral("请先选择要删除的作业");
    static inline const QString kDeleted = QStringLiteral("删除成功");
    static constexpr int kLimit = 5;
    static constexpr int kDisscussLimit = 3;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The first page of submissions in place of the rows held, then `shown`;
    // a failure is told, then `failed`. Neither runs once `current` says no.
    void loadFirstPage(const std::function<bool()> &current, std::function<void()> shown,
                       std::function<void()> failed);
    // Stores a review (text, hearts or both) of the submissions `ids`, then
    // `stored` runs; a failure is told and ends the typing.
    void sendReviewOf(const QList<qint64> &ids, const std::optional<QString> &text,
                      const std::optional<QString> &hearts, std::function<void()> stored);
    void addView();
    [[nodiscard]] QWidget *makeHeader();
    [[nodiscard]] QWidget *makeSheet();
    void makeCommentBar();
    void setEditor(bool editor);
    void clearChoices();
    void presentHearts();
    void deleteChosen();
    void openDetail(const std::shared_ptr<OCCompleteAssignmentModel> &model, const platform::IndexPath &path);
    void layoutViews();
    [[nodiscard]] const OCContentModel *rowContent(int row) const override;

    std::shared_ptr<OCAssignmentsModel> m_assignmentsModel;
    Rows m_taskModelArray;
    // Holds shared pointers like m_taskModelArray. A submission that stands in both lists is one
    // object, and a change made through one list shows in the other.
    Rows m_choseModelArray;
    bool m_isEditor = false;
    // Holds "5" from the start, so there is a valid number of hearts before anyone has picked one.
    QString m_numHeartWhthoutEditor = QStringLiteral("5");
    // Shares ownership, so the submission stays alive here even when m_taskModelArray has been
    // replaced by a new page.
    std::shared_ptr<OCCompleteAssignmentModel> m_curCompletAssignmentModel;
    platform::BarButtonItem *m_rightItem = nullptr;
    // Guarded, unlike the plain pointers below: it turns null when the sheet is destroyed, so test
    // it before each use.
    QPointer<QWidget> m_sheetView;
    QList<QPointer<QPushButton>> m_sheetButtons;
    // This and the other plain view pointers start as null, and their accessors hand that null on,
    // so callers need the views to be built first.
    QWidget *m_commentSubmitView = nullptr;
    QLineEdit *m_commentTextField = nullptr;
    QPushButton *m_heartBtn = nullptr;
    QLabel *m_heartNumLabel = nullptr;
    QWidget *m_commentMaskView = nullptr;
    HomeworkLook::ListLoads m_loads;
};
