/*
 * Shows one leave request with photo, name, type, times, day count, reason and decision.
 * setVacaInfoModel copies the model, writes each label afresh so a reused row keeps nothing from
 * its last record, and ends with a layout pass. The frames above the reason are fixed, while those
 * below it move with the reason height in the model.
 */
#include "attendance/LQMeVacationInfoCell.h"

#include "attendance/AttendanceLook.h"
#include "platform/ui/ImageView.h"
#include "service/UserModel.h"

#include <QLabel>

LQMeVacationInfoCell::LQMeVacationInfoCell()
    : platform::TableViewCell(Style::Default, kReuseIdentifier)
    , m_userImgView(new platform::ImageView(contentView()))
    , m_nameL(AttendanceLook::plainLabel(contentView(), 16, AttendanceLook::accent()))
    , m_vacaTypeL(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray, Qt::AlignRight | Qt::AlignVCenter))
    , m_startTimeL(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_endTimeL(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_timeAreaL(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_reasonL(AttendanceLook::plainLabel(contentView(), 15, Qt::black, Qt::AlignLeft | Qt::AlignTop))
    , m_vacaStatusL(AttendanceLook::plainLabel(contentView(), 15, QColor(83, 131, 53), Qt::AlignRight | Qt::AlignVCenter))
    , m_vacaAdjudicatorL(new QLabel(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    // Half of the 44 pixel side set in layoutSubviews, which makes the photo round.
    m_userImgView->setCornerRadius(22);
    m_reasonL->setWordWrap(true);
    m_vacaAdjudicatorL->setTextFormat(Qt::RichText);
    m_vacaAdjudicatorL->setFont(AttendanceLook::font(14));
}

void LQMeVacationInfoCell::setVacaInfoModel(const LQMeVacationInfoModel &model)
{
    // Has to be stored before layoutSubviews runs at the end, which takes the reason height from
    // it.
    m_model = model;
    m_startTimeL->setText(QStringLiteral("开始: ") + AttendanceLook::reformat(model.startTime, QStringLiteral("yyyy-MM-dd HH:mm")));
    m_endTimeL->setText(QStringLiteral("结束: ") + AttendanceLook::reformat(model.endTime, QStringLiteral("yyyy-MM-dd HH:mm")));
    m_reasonL->setText(model.reason);
    // A reused row without a decision shows none, not its last record's.
    m_vacaStatusL->setText(AttendanceLook::leaveStateText(model.isAudit, model.isPass, true));
    m_vacaAdjudicatorL->setText(model.nickByAuditUserId.isEmpty() ? QString()
                                                                  : AttendanceLook::approverText(model.nickByAuditUserId));
    // A record without the asker's name falls back to the nick of the signed-in user; if no user
    // can be restored either, the name stays empty.
    auto name = model.nickByAskUserId;
    if (name.isEmpty()) {
        if (const auto me = UserModel::restoreMyself())
            name = me->nick;
    }
    m_nameL->setText(name);
    AttendanceLook::loadPhoto(m_userImgView, model.askPhotoPath, QStringLiteral("teacherholderImage"));
    // An empty day count clears the label, so the prefix never stands alone.
    m_timeAreaL->setText(model.days.isEmpty() ? QString() : QStringLiteral("天数: %1").arg(model.days));
    m_vacaTypeL->setText(model.type);
    layoutSubviews();
}

void LQMeVacationInfoCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = int(m_model.reasonLabelHeight);
    m_userImgView->setGeometry(10, 10, 44, 44);
    m_nameL->setGeometry(64, 10, w - 170, 24);
    m_vacaTypeL->setGeometry(w - 110, 10, 100, 24);
    m_startTimeL->setGeometry(64, 40, w - 74, 22);
    m_endTimeL->setGeometry(64, 64, w - 74, 22);
    m_timeAreaL->setGeometry(64, 88, w - 74, 22);
    // The width deduction of 146 is the same number that LQMeVacationInfoModel passes to
    // measureReason; change both together, or the measured height no longer fits the wrapped text.
    m_reasonL->setGeometry(64, 129, w - 146, h);
    m_vacaAdjudicatorL->setGeometry(64, 134 + h, w - 180, 40);
    m_vacaStatusL->setGeometry(w - 110, 134 + h, 100, 40);
}
