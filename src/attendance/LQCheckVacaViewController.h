#pragma once

#include "attendance/LQCheckVacaModel.h"
#include "attendance/LeaveOfDayScreen.h"

// A pupil's leave requests covering one day.
class LQCheckVacaViewController final : public LeaveOfDayScreen
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("askForLeave_findByStudentIdAndActualDate.action");

    LQCheckVacaViewController() : LeaveOfDayScreen(kAction, false) {}

    QString studentId;

    [[nodiscard]] const QList<LQCheckVacaModel> &vacationList() const { return m_vacationList; }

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
    QList<LQCheckVacaModel> m_vacationList;
};
