/*
 * Loads one pupil's gate records for one day: viewDidLoad sets up the screen, posts the query and
 * routes the reply to the list or to its failure display.
 */
#include "attendance/LQCheckInfoViewController.h"

#include "service/OCServiceStatusCode.h"

namespace {
const QString kTitle = QStringLiteral("考勤明细");
} // namespace

void LQCheckInfoViewController::viewDidLoad()
{
    RecordsOfDayList::viewDidLoad();
    setPageName(QStringLiteral("宝宝考勤明细"));
    setTitleMessage(kTitle);
    QVariantMap form;
    // An empty filter is left out of the form, not sent as an empty value.
    if (!studentId.isEmpty())
        form.insert(QStringLiteral("studentId"), studentId);
    if (!attendanceDate.isEmpty())
        form.insert(QStringLiteral("attendanceDate"), attendanceDate);
    QPointer<LQCheckInfoViewController> self(this);
    post(kAction, form,
         [self](qint64 status, const QJsonObject &reply) {
             if (status != 1) {
                 self->showListFailure(status);
                 return;
             }
             self->fillRecords(reply);
         },
         [self](const platform::Error &error) { self->showListFailure(error.domain); });
}
