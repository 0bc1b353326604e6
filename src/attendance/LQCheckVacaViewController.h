/*
 * Declares the list of a pupil's leave requests for one day: the shared leave list with its own
 * action, record and row.
 */
#pragma once

#include "attendance/LQCheckVacaModel.h"
#include "attendance/LQCheckVacationCell.h"
#include "attendance/LeaveOfDayScreen.h"

// A pupil's leave requests covering one day.
class LQCheckVacaViewController final : public LeaveOfDayList<LQCheckVacaModel, LQCheckVacationCell>
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("askForLeave_findByStudentIdAndActualDate.action");

    LQCheckVacaViewController() : LeaveOfDayList(kAction, false) {}

    // Goes into the form as it stands, even when empty.
    QString studentId;

protected:
    void viewDidLoad() override;
    [[nodiscard]] QVariantMap form() const override;
};
