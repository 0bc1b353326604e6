/*
 * Loads one teacher's gate records for one day: viewDidLoad sets the titles and loading state,
 * posts the query and passes the reply to the list.
 */
#include "attendance/LQMeAttendanceInfoViewController.h"

namespace {
const QString kInfoTitle = QStringLiteral("考勤明细");
} // namespace

void LQMeAttendanceInfoViewController::viewDidLoad()
{
    RecordsOfDayList::viewDidLoad();
    setPageName(QStringLiteral("教师考勤明细"));
    setTitleMessage(kInfoTitle);
    setEmptyTitles(QStringLiteral("加载中..."), QStringLiteral("暂时还没有考勤信息哦"), QColor(82, 178, 236));
    setIsLoading(true);
    QVariantMap form;
    if (!attendanceDate.isEmpty())
        form.insert(QStringLiteral("attendanceDate"), attendanceDate);
    // An empty teacher id is left out of the form altogether.
    if (!teacherId.isEmpty())
        form.insert(QStringLiteral("teacherId"), teacherId);
    QPointer<LQMeAttendanceInfoViewController> self(this);
    post(kAction, form,
         [self](qint64 status, const QJsonObject &reply) {
             // Cleared before the status check, so a refused request stops showing as loading too.
             self->setIsLoading(false);
             if (status != 1) {
                 self->showListFailure(status);
                 return;
             }
             self->fillRecords(reply);
         },
         [self](const platform::Error &error) { self->showListFailure(error.domain); });
}
