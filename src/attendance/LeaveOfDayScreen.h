#pragma once

#include "attendance/AttendanceTableScreen.h"

#include <QJsonArray>

// The leave requests covering one day of one person ("考勤明细"), loaded once.
class LeaveOfDayScreen : public AttendanceTableScreen
{
    Q_OBJECT

public:
    QString attendanceDate;

    void loadHttpData();

protected:
    LeaveOfDayScreen(const QString &action, bool withEmptyView);
    void viewDidLoad() override;
    [[nodiscard]] virtual QVariantMap form() const = 0;
    virtual void fill(const QJsonArray &askForLeaves) = 0;

private:
    const QString m_action;
    const bool m_withEmptyView;
};
