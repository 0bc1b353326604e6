/*
 * Declares a paged list screen whose rows come from m_vacaList, with one private send behind its
 * three load methods.
 */
#pragma once

#include "attendance/AttendanceTableScreen.h"
#include "attendance/LQMeVacationInfoModel.h"

// The signed-in teacher's leave requests ("请假记录"), ten at a time.
class LQMeVacationInfoViewController final : public AttendanceTableScreen
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("askForLeave_findAllByTeacherUserId.action");
    static constexpr int kLimit = 10;
    // Wait between a pull and its request, in milliseconds.
    static constexpr int kPullDelayMs = 2000;

    [[nodiscard]] const QList<LQMeVacationInfoModel> &vacaList() const { return m_vacaList; }

    void loadHttpData();
    void loadHttpNewData();
    void loadHttpMoreData();

protected:
    void viewDidLoad() override;
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_vacaList.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;

private:
    // First and Refresh replace the list from offset 0, while More appends after the rows already
    // held.
    enum class Load { First, Refresh, More };
    void send(Load load);

    QList<LQMeVacationInfoModel> m_vacaList;
    // Raised by each First or Refresh, so replies to older requests can be recognised and dropped.
    int m_generation = 0;
};
