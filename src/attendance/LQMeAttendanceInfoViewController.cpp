#include "attendance/LQMeAttendanceInfoViewController.h"

#include "attendance/AttendanceRecordCodes.h"
#include "attendance/LQMeElectronCell.h"
#include "attendance/LQMePhysicalCell.h"

#include <QJsonArray>

namespace {
const QString kTitle = QStringLiteral("考勤明细");
} // namespace

void LQMeAttendanceInfoViewController::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setPageName(QStringLiteral("教师考勤明细"));
    setTitleMessage(kTitle);
    tableView()->registerCellFactory(LQMePhysicalCell::kReuseIdentifier, [] { return new LQMePhysicalCell; });
    tableView()->registerCellFactory(LQMeElectronCell::kReuseIdentifier, [] { return new LQMeElectronCell; });
    setEmptyTitles(QStringLiteral("加载中..."), QStringLiteral("暂时还没有考勤信息哦"), QColor(82, 178, 236));
    setIsLoading(true);
    QVariantMap form;
    if (!attendanceDate.isEmpty())
        form.insert(QStringLiteral("attendanceDate"), attendanceDate);
    if (!teacherId.isEmpty())
        form.insert(QStringLiteral("teacherId"), teacherId);
    QPointer<LQMeAttendanceInfoViewController> self(this);
    post(kAction, form,
         [self](qint64 status, const QJsonObject &reply) {
             self->setIsLoading(false);
             if (status != 1)
                 return;
             self->m_checkList.clear();
             for (const auto &value : reply.value(QStringLiteral("schoolRecords")).toArray())
                 self->m_checkList.append(LQMeAttendanceModel::checkInfoWithDict(value.toObject()));
             self->tableView()->reloadData();
         },
         [self](const platform::Error &error) {
             self->setIsLoading(false);
             self->showMessageWithHUD(error.domain);
         });
}

platform::TableViewCell *LQMeAttendanceInfoViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                                 const platform::IndexPath &indexPath)
{
    const auto &record = m_checkList.at(indexPath.row);
    if (record.machineType == AttendanceRecordCodes::kElectron) {
        auto *cell = static_cast<LQMeElectronCell *>(tableView->dequeueReusableCell(LQMeElectronCell::kReuseIdentifier, indexPath));
        cell->setCheckInfoModel(record);
        return cell;
    }
    auto *cell = static_cast<LQMePhysicalCell *>(tableView->dequeueReusableCell(LQMePhysicalCell::kReuseIdentifier, indexPath));
    cell->setCheckInfoModel(record);
    return cell;
}

qreal LQMeAttendanceInfoViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    return m_checkList.at(indexPath.row).cellHeight;
}
