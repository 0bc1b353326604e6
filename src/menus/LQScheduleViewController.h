/*
 * Declares the weekly plan screen and its course row. The controller is both data source and
 * delegate of its table: downloadDate() fills the week array, and the table methods then answer
 * from it, with section 0 as Monday. Its read-only accessors expose the state that a download
 * changes.
 */
#pragma once

#include "menus/CourseModel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "service/ClassModel.h"
#include "ui/CommonViewController.h"
#include "ui/LQEmptyPromptView.h"

#include <QPointer>

class QLabel;
class ClassChooserTitle;
namespace platform {
class RefreshHeader;
}

// One course row: "    teacher : 《course》" over "    start~end".
class LQScheduleCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("LQScheduleCell");

    LQScheduleCell();
    // Sets both texts and divides the row's width anew, so it suits a reused cell.
    void setCourse(const CourseModel &course);
    [[nodiscard]] QLabel *scheduleLabel() const { return m_scheduleLabel; }
    [[nodiscard]] QLabel *afternoonLabel() const { return m_afternoonLabel; }

    // The row height for the screen size.
    [[nodiscard]] static int rowHeight();

protected:
    void layoutSubviews() override;

private:
    QLabel *m_scheduleLabel = nullptr;
    QLabel *m_afternoonLabel = nullptr;
};

// "周计划表": a class's courses for each day of the week, today highlighted.
class LQScheduleViewController final : public CommonViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("周计划表");
    static inline const QString kEmptyPrompt = QStringLiteral("暂无周计划表信息...");
    // Flashed when a reply has no course list; the placeholder that stays behind shows
    // kEmptyPrompt instead.
    static inline const QString kNoPlan = QStringLiteral("没有这周的周计划表");

    explicit LQScheduleViewController(QWidget *parent = nullptr);

    void downloadDate();
    // The section of the current weekday: Monday 0 … Sunday 6.
    [[nodiscard]] static int todaySection();

    [[nodiscard]] QString scheduleClassID() const { return m_scheduleClassID; }
    [[nodiscard]] const CourseModel::Week &outModelArray() const { return m_outModelArray; }
    [[nodiscard]] bool hasPlan() const { return m_hasPlan; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] LQEmptyPromptView *emptyPromptView() const { return m_emptyPromptView; }
    [[nodiscard]] ClassChooserTitle *classChooser() const { return m_chooser; }
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *tableView, int section) override;
    QWidget *viewForHeaderInSection(platform::TableView *tableView, int section) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // `text` in place of the placeholder's own (a failure's reason).
    void showPlaceholder(bool shown, const QString &text = {});
    // Stops the header and clears m_refreshing; must not run before viewDidLoad() has created
    // m_header.
    void endRefreshing();

    // Empty until the first download takes the stored class or the chooser sets one.
    QString m_scheduleClassID;
    // Indexed by the chooser's position, so its order has to match the list of class names.
    QList<ClassModel> m_classes;
    // The courses as received, blank names filled in, before they are sorted by day.
    QList<CourseModel> m_modelArray;
    // One list of courses per weekday, indexed by table section from 0 to 6.
    CourseModel::Week m_outModelArray;
    // True only after a reply with a course list, even an empty one; while false, the table has no
    // sections.
    bool m_hasPlan = false;
    bool m_refreshing = false;
    // Raised for each request sent. A reply carrying an older number is dropped, so a slow answer
    // cannot replace the plan of a class chosen later.
    quint64 m_generation = 0;
    QStringList m_weekStrArray;
    platform::TableView *m_tableView = nullptr;
    platform::RefreshHeader *m_header = nullptr;
    // Null until a message is first needed, hence the checks before each use.
    QPointer<LQEmptyPromptView> m_emptyPromptView;
    ClassChooserTitle *m_chooser = nullptr;
};
