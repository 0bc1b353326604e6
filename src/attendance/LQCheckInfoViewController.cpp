#include "attendance/LQCheckInfoViewController.h"

#include "attendance/AttendanceRecordCodes.h"
#include "attendance/LQCheckElectronCell.h"
#include "attendance/LQCheckPhysicsCell.h"

#include "service/OCServiceStatusCode.h"

#include <QJsonArray>

namespace {
const QString kTitle = QStringLiteral("考勤明细");
} // namespace

void LQCheckInfoViewController::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setPageName(QStringLiteral("宝宝考勤明细"));
    setTitleMessage(kTitle);
    tableView()->registerCellFactory(LQCheckPhysicsCell::kReuseIdentifier, [] { return new LQCheckPhysicsCell; });
    tableView()->registerCellFactory(LQCheckElectronCell::kReuseIdentifier, [] { return new LQCheckElectronCell; });
    QVariantMap form;
    if (!studentId.isEmpty())
        form.insert(QStringLiteral("studentId"), studentId);
    if (!attendanceDate.isEmpty())
        form.insert(QStringLiteral("attendanceDate"), attendanceDate);
    QPointer<LQCheckInfoViewController> self(this);
    post(kAction, form,
         [self](qint64 status, const QJsonObject &reply) {
             if (status != 1) {
                 self->showMessageWithHUD(OCServiceStatusCode::descriptionWithCode(status));
                 return;
             }
             self->m_checkList.clear();
             for (const auto &value : reply.value(QStringLiteral("schoolRecords")).toArray())
                 self->m_checkList.append(LQCheckInfoModel::checkInfoWithDict(value.toObject()));
             self->tableView()->reloadData();
         },
         {});
}

platform::TableViewCell *LQCheckInfoViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                                 const platform::IndexPath &indexPath)
{
    const auto &record = m_checkList.at(indexPath.row);
    if (record.machineType == AttendanceRecordCodes::kElectron) {
        auto *cell = static_cast<LQCheckElectronCell *>(tableView->dequeueReusableCell(LQCheckElectronCell::kReuseIdentifier, indexPath));
        cell->setCheckInfoModel(record);
        return cell;
    }
    auto *cell = static_cast<LQCheckPhysicsCell *>(tableView->dequeueReusableCell(LQCheckPhysicsCell::kReuseIdentifier, indexPath));
    cell->setCheckInfoModel(record);
    return cell;
}

qreal LQCheckInfoViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    return m_checkList.at(indexPath.row).cellHeight;
}
