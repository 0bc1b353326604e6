/*
 * Turns one attendance record into a table row in one of two layouts, picked by the kind fixed at
 * construction. The constructor builds the child views once, show() refills them for each record,
 * and layoutSubviews() places them. The sizes in the constructor, in layoutSubviews() and in
 * AttendanceRecordCodes::cellHeight() depend on each other, so change them together.
 */
#include "attendance/AttendanceRecordRow.h"

#include "attendance/AttendanceLook.h"
#include "attendance/AttendanceRecordCodes.h"
#include "platform/ui/ImageView.h"
#include "util/NSDateFormatterCategory.h"

#include <QLabel>

namespace {

const QString kLeftText = QStringLiteral("离园");
const QString kEnteredText = QStringLiteral("入园");
const QString kUnknownText = QStringLiteral("未知");

void paintStatus(QLabel *label, const AttendanceRecordRow::Status &status)
{
    label->setText(status.text);
    // Half the label's width, 40 / 2 = 20, turns the square label into a disc; this relies on the
    // fixed size set in the constructor.
    label->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:%2px;")
                             .arg(status.color.name())
                             .arg(label->width() / 2));
}

} // namespace

AttendanceRecordRow::AttendanceRecordRow(Kind kind, const QString &reuseIdentifier)
    : platform::TableViewCell(Style::Default, reuseIdentifier)
    , m_kind(kind)
    , m_picture(new platform::ImageView(contentView()))
    , m_time(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_status(AttendanceLook::plainLabel(contentView(), 14, Qt::white, Qt::AlignCenter))
    , m_name(AttendanceLook::plainLabel(contentView(), 14, Qt::black))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_picture->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_status->setFixedSize(40, 40);
    // Half of the 60-pixel side given in layoutSubviews(), so a roll-call portrait is round while
    // a snapshot keeps its corners.
    if (!machine())
        m_picture->setCornerRadius(30);
}

AttendanceRecordRow::Status AttendanceRecordRow::statusFor(Kind kind, const QString &type)
{
    const QColor leftColour(172, 241, 80);
    if (type == AttendanceRecordCodes::kLeft)
        return {kLeftText, leftColour};
    if (type == AttendanceRecordCodes::kEntered)
        return {kEnteredText, kind == Kind::TeacherRollCall ? QColor(235, 200, 80) : QColor(255, 148, 46)};
    if (kind == Kind::TeacherMachine || kind == Kind::PupilMachine)
        return {kUnknownText, leftColour};
    return {};
}

void AttendanceRecordRow::show(const QString &recordTime, const QString &name, const QString &type,
                               const QString &picturePath)
{
    const auto time = NSDateFormatterCategory::dateFormatterWithFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          .dateFromString(recordTime);
    const auto pattern = m_kind == Kind::TeacherMachine ? QStringLiteral("aaa HH:mm") : QStringLiteral("aaa hh:mm");
    // An unreadable time clears the label; a reused row would otherwise go on showing the time of
    // its previous record.
    m_time->setText(time.isValid() ? NSDateFormatterCategory::dateFormatterWithFormat(pattern).stringFromDate(time)
                                   : QString());
    m_name->setText(name);
    const auto status = statusFor(m_kind, type);
    if (!status.text.isEmpty())
        paintStatus(m_status, status);
    AttendanceLook::loadPhoto(m_picture, picturePath,
                              machine() ? QStringLiteral("londing_talvern_bg") : QStringLiteral("teacherholderImage"));
}

void AttendanceRecordRow::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    if (machine()) {
        // On a 375-wide screen the photo is 250 high, the caption runs from 260 to 300, and 10
        // remain below it in the row height of 310.
        const int photo = int(AttendanceLook::screenWidth() / 1.5);
        m_picture->setGeometry(0, 0, w, photo);
        m_name->setGeometry(10, photo + 10, w / 2, 40);
        m_time->setGeometry(w / 2, photo + 10, w / 2 - 60, 40);
        m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_status->move(w - 50, photo + 10);
    } else {
        // 13 + 60 + 13 fills the row height of 86; the 40-high status disc at 23 is centred in it
        // too.
        m_picture->setGeometry(10, 13, 60, 60);
        m_name->setGeometry(80, 18, w - 140, 24);
        m_time->setGeometry(80, 44, w - 140, 24);
        m_status->move(w - 50, 23);
    }
}
