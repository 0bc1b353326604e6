#pragma once

#include "attendance/ApplicationDelegate.h"
#include "attendance/ApplicationsModel.h"
#include "attendance/AttendanceTableScreen.h"
#include "attendance/AttendancesModel.h"

#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;

// One day of a group's attendance with the pending leave requests above it:
// the class teacher's pupils of one class or the director's teachers of the
// school. Retroactive sign-in for the absent, a tap on the present opens
// their records of the day.
class DayAttendanceOverview : public AttendanceTableScreen, public ApplicationDelegate
{
    Q_OBJECT

public:
    enum class Group { Pupils, Teachers };

    static inline const QString kNoTomorrow = QStringLiteral("没有明天的考勤数据");
    static inline const QString kLeaveRecordsTitle = QStringLiteral("请假记录");

    [[nodiscard]] Group group() const { return m_group; }
    [[nodiscard]] const QList<ApplicationsModel> &applicationsModelArray() const { return m_applications; }
    [[nodiscard]] const QList<AttendancesModel> &unAttendanceStudentModelArray() const { return m_absent; }
    [[nodiscard]] const QList<AttendancesModel> &attendanceStudentModelArray() const { return m_present; }
    [[nodiscard]] const QList<AttendancesModel> &allStudentModelArray() const { return m_all; }
    [[nodiscard]] QString choseDate() const { return m_choseDate; }
    [[nodiscard]] int daysbeforeToday() const { return m_daysbeforeToday; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] QString attendanceClassID() const { return m_attendanceClassID; }
    [[nodiscard]] bool isLoadingDay() const { return m_loading; }
    // "%.0f%%" of present / (absent + present), "0%" with nobody.
    [[nodiscard]] static QString rateText(int absent, int present);
    [[nodiscard]] static QString subtitle(const AttendancesModel &model);

    void choseUpDateBtn();
    void choseDownBtn();
    void menuButtonClicked(int tag);
    void retroActiveBtnClicked(int tag);
    void askForLeaveBtnClicked();
    void lookMonthAttendanceDate();
    void tapClick();
    void downloadApplicationRecords();
    void downloadAttendanceRecords();
    void pickClass(int index);
    void disagreeOrAgreeBtnClicked(ApplicationsCell *cell, bool agree) override;

protected:
    explicit DayAttendanceOverview(Group group);
    void viewDidLoad() override;

    int numberOfSectionsInTableView(platform::TableView *) override { return 2; }
    int numberOfRowsInSection(platform::TableView *, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;
    qreal heightForHeaderInSection(platform::TableView *, int section) override { return section == 1 ? 180 : 0; }
    QWidget *viewForHeaderInSection(platform::TableView *tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

private:
    [[nodiscard]] bool pupils() const { return m_group == Group::Pupils; }
    [[nodiscard]] const QList<AttendancesModel> &shownList() const;
    void buildTitleView();
    void reload();
    void stateChanged();
    void dayChanged();
    void rebuildAll();
    void signedIn(const QString &id);
    void dayShown();
    void dayFailed(const platform::Error &error);

    // A day whose lists came: the one a failed step goes back to.
    struct ShownDay
    {
        QString date;
        int daysBefore = 0;
        QString classId;
        QString className;
        QList<AttendancesModel> absent;
        QList<AttendancesModel> present;
    };

    const Group m_group;
    QList<ApplicationsModel> m_applications;
    QList<AttendancesModel> m_absent;
    QList<AttendancesModel> m_present;
    QList<AttendancesModel> m_all;
    bool m_dayLoaded = false;
    QString m_choseDate;
    int m_daysbeforeToday = 0;
    int m_selectedIndex = 0;
    QString m_attendanceClassID;
    QStringList m_classList;
    QLabel *m_classTitle = nullptr;
    bool m_loading = false;
    int m_generation = 0;
    int m_dayState = 0; // counts changes of the day or the class shown
    QString m_shownDate; // the day, days back and class of the lists once they came
    int m_shownDaysBefore = 0;
    QString m_shownClassId;
    std::optional<ShownDay> m_heldDay; // set while another day or class loads
};
