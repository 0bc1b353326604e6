#include "attendance/LQMeVacationViewController.h"

#include "attendance/LQMeVacationCell.h"

void LQMeVacationViewController::viewDidLoad()
{
    setPageName(QStringLiteral("教师考勤明细"));
    LeaveOfDayScreen::viewDidLoad();
    tableView()->registerCellFactory(LQMeVacationCell::kReuseIdentifier, [] { return new LQMeVacationCell; });
}

QVariantMap LQMeVacationViewController::form() const
{
    QVariantMap form{{QStringLiteral("askDate"), attendanceDate}};
    if (!teacherId.isEmpty())
        form.insert(QStringLiteral("teacherId"), teacherId);
    return form;
}

void LQMeVacationViewController::fill(const QJsonArray &askForLeaves)
{
    m_vacationList.clear();
    for (const auto &value : askForLeaves)
        m_vacationList.append(LQMeVacationModel::vacationWithDict(value.toObject()));
}

platform::TableViewCell *LQMeVacationViewController::cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQMeVacationCell *>(tableView->dequeueReusableCell(LQMeVacationCell::kReuseIdentifier, indexPath));
    cell->setVacaModel(m_vacationList.at(indexPath.row));
    return cell;
}
