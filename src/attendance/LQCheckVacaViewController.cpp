#include "attendance/LQCheckVacaViewController.h"

#include "attendance/LQCheckVacationCell.h"

void LQCheckVacaViewController::viewDidLoad()
{
    setPageName(QStringLiteral("宝宝考勤明细"));
    LeaveOfDayScreen::viewDidLoad();
    tableView()->registerCellFactory(LQCheckVacationCell::kReuseIdentifier, [] { return new LQCheckVacationCell; });
}

QVariantMap LQCheckVacaViewController::form() const
{
    return {{QStringLiteral("studentId"), studentId}, {QStringLiteral("askDate"), attendanceDate}};
}

void LQCheckVacaViewController::fill(const QJsonArray &askForLeaves)
{
    m_vacationList.clear();
    for (const auto &value : askForLeaves)
        m_vacationList.append(LQCheckVacaModel::vacationWithDict(value.toObject()));
}

platform::TableViewCell *LQCheckVacaViewController::cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQCheckVacationCell *>(tableView->dequeueReusableCell(LQCheckVacationCell::kReuseIdentifier, indexPath));
    cell->setVacaModel(m_vacationList.at(indexPath.row));
    return cell;
}
