#pragma once

#include "homework/HomeworkClipList.h"
#include "homework/HomeworkLook.h"

#include "homework/LQGradeTaskCell.h"
#include "homework/OCAssignmentsModel.h"
#include "platform/ui/TableView.h"
#include "ui/LQEmptyPromptView.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class LQEmptyPromptView;
class QLabel;
class QPushButton;
namespace platform {
class BarButtonItem;
struct Error;
} // namespace platform

// The homework of one class, newest first, five at a time: pull to
// refresh, pull up for more, a menu of the teacher's classes in the title,
// "发布作业" at the bottom, and an edit mode that deletes several at once.
class LQGradeTaskViewController final : public HomeworkClipList,
                                        public LQGradeTaskCellDelegate
{
    Q_OBJECT

public:
    using Rows = QList<std::shared_ptr<OCAssignmentsModel>>;

    explicit LQGradeTaskViewController(QWidget *parent = nullptr);
    ~LQGradeTaskViewController() override;

    [[nodiscard]] const Rows &taskModelArray() const { return m_taskModelArray; }
    [[nodiscard]] const Rows &deleteModelArray() const { return m_deleteModelArray; }
    [[nodiscard]] QPushButton *announceTaskBtn() const { return m_announceTaskBtn; }
    [[nodiscard]] platform::BarButtonItem *rightItem() const { return m_rightItem; }
    [[nodiscard]] LQEmptyPromptView *emptyPromptView() const { return m_emptyPromptView; }
    [[nodiscard]] QLabel *titleTextLabel() const { return m_titleLabel; }
    [[nodiscard]] QWidget *titleArrow() const { return m_imgView; }
    [[nodiscard]] QString taskClassId() const { return m_taskClassId; }
    [[nodiscard]] bool isEditor() const { return m_isEditor; }
    [[nodiscard]] bool isFetching() const { return m_loads.busy(); }
    [[nodiscard]] qint64 selectClassIndex() const { return m_selectClassIndex; }

    void loadData();
    void refresh();
    void loadMore();
    void editItemClick();
    void announceTaskBtnClick();
    void showClassMenu();
    void chooseClass(int index);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void gradeTaskCell(LQGradeTaskCell *cell, int index, const QList<platform::ImageView *> &views) override;

    static inline const QString kPageName = QStringLiteral("班级作业");
    static inline const QString kStatusNotification = QStringLiteral("GradeTaskStatusNotification");
    static inline const QString kClassNamesKey = QStringLiteral("LQClassNameArray");
    static inline const QString kClassIdKey = QStringLiteral("classId");
    static inline const QString kEmpty = QStringLiteral("暂无班级作业信息...");
    static inline const QString kPublish = QStringLiteral("发布作业");
    static inline const QString kDelete = QStringLiteral("删除");
    static inline const QString kChooseFirst = QStringLiteral("请先选择要删除的作业");
    static inline const QString kDeleted = QStringLiteral("删除成功");
    static inline const QString kDeleteFailed = QStringLiteral("删除失败，请重新删除");
    static constexpr int kLimit = 5;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The first page of the class's homework in place of the rows held, then
    // `shown`; a failure goes to `failed`. Neither runs once `current` says no.
    void loadFirstPage(const std::function<bool()> &current, std::function<void()> shown,
                       std::function<void(const platform::Error &)> failed);
    void buildTitle();
    void setEditor(bool editor);
    // `text` in place of the prompt's own (a failure's reason).
    void showEmptyPrompt(bool shown, const QString &text = {});
    void deleteChosen();
    void layoutBottom();
    [[nodiscard]] const OCContentModel *rowContent(int row) const override;
    [[nodiscard]] qint64 classIdValue() const;

    Rows m_taskModelArray;
    Rows m_deleteModelArray;
    QPushButton *m_announceTaskBtn = nullptr;
    platform::BarButtonItem *m_rightItem = nullptr;
    QPointer<LQEmptyPromptView> m_emptyPromptView;
    QStringList m_classList;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_imgView = nullptr;
    QWidget *m_contentV = nullptr;
    QString m_taskClassId;
    qint64 m_selectClassIndex = 0;
    bool m_isEditor = false;
    // Every load of the first page starts a new generation; replies of an
    // older one (another class, an earlier refresh) are dropped.
    HomeworkLook::ListLoads m_loads;
};
