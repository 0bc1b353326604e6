#pragma once

#include "attendance/LQMeVacationModel.h"
#include "attendance/LeaveOfDayScreen.h"

// A teacher's leave requests covering one day; the signed-in teacher's without a teacher id.
class LQMeVacationViewController final : public LeaveOfDayScreen
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("askForLeave_findByTeacherUserIdAndActualDate.action");

    LQMeVacationViewController() : LeaveOfDayScreen(kAction, true) {}

    QString teacherId;

    [[nodiscard]] const QList<LQMeVacationModel> &vacationList() const { return m_vacationList; }

protected:
    void viewDidLoad() override;
    [[nodiscard]] QVariantMap form() const override;
    void fill(const QJsonArray &askForLeaves) override;
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_vacationList.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override
    {
        return m_vacationList.at(indexPath.row).cellHeight;
    }

private:
    QList<LQMeVacationModel> m_vacationList;
};
