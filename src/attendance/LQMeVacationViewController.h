#pragma once

#include "attendance/LQMeVacationCell.h"
#include "attendance/LQMeVacationModel.h"
#include "attendance/LeaveOfDayScreen.h"

// A teacher's leave requests covering one day; the signed-in teacher's without a teacher id.
class LQMeVacationViewController final : public LeaveOfDayList<LQMeVacationModel, LQMeVacationCell>
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("askForLeave_findByTeacherUserIdAndActualDate.action");

    LQMeVacationViewController() : LeaveOfDayList(kAction, true) {}

    QString teacherId;

protected:
    void viewDidLoad() override;
    [[nodiscard]] QVariantMap form() const override;
};
