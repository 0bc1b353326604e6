/*
 * Fills and lays out the row of a decided request. setApplicationModel() copies the model's texts
 * into labels made once in the constructor, keeps the reason's measured height and then runs
 * layoutSubviews(), which places the approver and the badge below the reason. The model's
 * contentHandle() must have run before, or the reason gets no height.
 */
#include "attendance/ApplicationRecordCell.h"
#include "util/TimeAgo.h"

#include "attendance/AttendanceLook.h"
#include "platform/ui/ImageView.h"

#include <QLabel>

ApplicationRecordCell::ApplicationRecordCell()
    : platform::TableViewCell(Style::Default, kReuseIdentifier)
    , m_picture(new platform::ImageView(contentView()))
    , m_name(AttendanceLook::plainLabel(contentView(), 16, AttendanceLook::accent()))
    , m_time(AttendanceLook::plainLabel(contentView(), 12, Qt::gray, Qt::AlignRight | Qt::AlignVCenter))
    , m_start(AttendanceLook::plainLabel(contentView(), 13, Qt::darkGray))
    , m_end(AttendanceLook::plainLabel(contentView(), 13, Qt::darkGray))
    , m_reason(AttendanceLook::plainLabel(contentView(), 14, Qt::black, Qt::AlignLeft | Qt::AlignTop))
    , m_badge(AttendanceLook::plainLabel(contentView(), 13, Qt::white, Qt::AlignCenter))
    , m_approver(AttendanceLook::plainLabel(contentView(), 13, Qt::darkGray))
{
    setSelectionStyle(SelectionStyle::None);
    // Half of the picture's 40 by 40 frame, which makes it a circle.
    m_picture->setCornerRadius(20);
    m_reason->setWordWrap(true);
}

void ApplicationRecordCell::setApplicationModel(const ApplicationsModel &model)
{
    AttendanceLook::loadPhoto(m_picture, model.askPhotoPath, QStringLiteral("teacherholderImage"));
    m_name->setText(model.askName);
    m_time->setText(TimeAgo::text(model.askForDateTime));
    m_start->setText(QStringLiteral("开始: %1").arg(AttendanceLook::minutesOf(model.startTime)));
    m_end->setText(QStringLiteral("结束: %1").arg(AttendanceLook::minutesOf(model.endTime)));
    m_reason->setText(model.reason);
    m_reasonHeight = model.applicationReasonLabelHigh;
    m_approver->setText(model.nickByAuditUserId);
    // Only "Y" or "y" counts as agreed; any other value, an empty one included, shows the declined
    // badge.
    const bool agreed = QVariant(model.isPass == QLatin1String("Y") || model.isPass == QLatin1String("y")).toBool();
    m_badge->setText(agreed ? QStringLiteral("已同意") : QStringLiteral("未同意"));
    m_badge->setStyleSheet(agreed ? QStringLiteral("background:rgb(92,193,8); color:white; border-radius:10px;")
                                  : QStringLiteral("background:rgb(186,88,27); color:white; border-radius:9px;"));
    // A new reason height moves the lower labels without any resize of the cell, so the layout is
    // run by hand.
    layoutSubviews();
}

void ApplicationRecordCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    m_picture->setGeometry(10, 10, 40, 40);
    m_name->setGeometry(60, 10, w - 170, 24);
    m_time->setGeometry(w - 110, 10, 100, 24);
    m_start->setGeometry(60, 36, w - 70, 20);
    m_end->setGeometry(60, 56, w - 70, 20);
    // The same 126 is taken off in ApplicationsModel::textSize(), so the text wraps as measured
    // when the content is as wide as the screen.
    m_reason->setGeometry(60, 79, w - 126, int(m_reasonHeight));
    // The approver ends at 79 + reason + 10 + 30 = reason + 119, within the row height of reason +
    // 122.
    const int y = 79 + int(m_reasonHeight) + 10;
    m_approver->setGeometry(60, y, w - 170, 30);
    m_badge->setGeometry(w - 90, y + 5, 70, 20);
}
