/*
 * Shows one month-total record in a table row. The constructor creates the views once,
 * setMonthAttendanceModel rewrites their contents for each record, and layoutSubviews places them
 * whenever the row is laid out.
 */
#include "attendance/MonthAttendanceCell.h"

#include "attendance/AttendanceLook.h"
#include "platform/ui/ImageView.h"

#include <QLabel>

MonthAttendanceCell::MonthAttendanceCell()
    : platform::TableViewCell(Style::Default, kReuseIdentifier)
    , m_photo(new platform::ImageView(contentView()))
    , m_name(AttendanceLook::plainLabel(contentView(), 16, AttendanceLook::accent()))
    , m_rate(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray, Qt::AlignRight | Qt::AlignVCenter))
    , m_late(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_early(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_leave(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_absent(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
{
    setSelectionStyle(SelectionStyle::None);
    // Half of the 50 by 50 size set in layoutSubviews, which makes the photo a circle; change both
    // together.
    m_photo->setCornerRadius(25);
}

void MonthAttendanceCell::setMonthAttendanceModel(const MonthAttendanceModel &model)
{
    // Each view is rewritten on every call, so a reused cell keeps nothing of its previous person.
    AttendanceLook::loadPhoto(m_photo, model.photoPath, QStringLiteral("teacherholderImage"));
    m_name->setText(model.stuOrTeacherName);
    m_rate->setText(QStringLiteral("本月出勤率 %1").arg(model.rate));
    m_late->setText(QStringLiteral("迟到：%1").arg(model.late));
    m_early->setText(QStringLiteral("早退：%1").arg(model.early));
    m_leave->setText(QStringLiteral("请假：%1").arg(model.leave));
    m_absent->setText(QStringLiteral("缺勤：%1").arg(model.truancy));
}

void MonthAttendanceCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int quarter = int(AttendanceLook::screenWidth() / 4);
    m_photo->setGeometry(10, 15, 50, 50);
    // The name starts at 70 and ends at w - 150, exactly where the rate begins.
    m_name->setGeometry(70, 15, w - 220, 30);
    m_rate->setGeometry(w - 150, 15, 140, 30);
    m_late->setGeometry(10, 75, quarter, 24);
    m_early->setGeometry(10 + quarter, 75, quarter, 24);
    m_leave->setGeometry(10 + 2 * quarter, 75, quarter, 24);
    // Ten narrower to make up for the left margin: on a 360 wide screen it starts at 280 and ends
    // at 360.
    m_absent->setGeometry(10 + 3 * quarter, 75, quarter - 10, 24);
}
