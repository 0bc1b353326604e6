/*
 * Runs a one-day list: viewDidLoad prepares the table and sends the request, and an accepted reply
 * passes through fill() before the table reloads.
 */
#include "attendance/LeaveOfDayScreen.h"

LeaveOfDayScreen::LeaveOfDayScreen(const QString &action, bool withEmptyView)
    : m_action(action)
    , m_withEmptyView(withEmptyView)
{
}

void LeaveOfDayScreen::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setTitleMessage(QStringLiteral("考勤明细"));
    tableView()->setTableFooterView(new QWidget);
    if (m_withEmptyView)
        setEmptyTitles(QStringLiteral("加载中..."), QStringLiteral("暂时还没有考勤信息哦"), QColor(82, 178, 236));
    // The request reads form() now, so attendanceDate and the other form fields must be set before
    // the view loads.
    loadHttpData();
}

void LeaveOfDayScreen::loadHttpData()
{
    setIsLoading(true);
    QPointer<LeaveOfDayScreen> self(this);
    post(m_action, form(),
         [self](qint64 status, const QJsonObject &reply) {
             self->setIsLoading(false);
             if (status != 1) {
                 self->showListFailure(status);
                 return;
             }
             // The rows must be stored before reloadData(), which asks for their count and
             // heights.
             self->fill(reply.value(QStringLiteral("askForLeaves")).toArray());
             self->tableView()->reloadData();
         },
         [self](const platform::Error &error) { self->showListFailure(error.domain); });
}
