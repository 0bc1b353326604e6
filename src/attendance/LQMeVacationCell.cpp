/*
 * Lays out one leave request with its period, day count, reason, approver and decision.
 * setVacaModel stores the model, fills the labels and then lays them out by the reason height held
 * in that model.
 */
#include "attendance/LQMeVacationCell.h"

#include "attendance/AttendanceLook.h"

#include <QLabel>

LQMeVacationCell::LQMeVacationCell()
    : platform::TableViewCell(Style::Default, kReuseIdentifier)
    , m_timeAreaL(AttendanceLook::plainLabel(contentView(), 15, Qt::darkGray))
    , m_timeCouL(AttendanceLook::plainLabel(contentView(), 15, Qt::darkGray, Qt::AlignRight | Qt::AlignVCenter))
    , m_reasonL(AttendanceLook::plainLabel(contentView(), 15, Qt::black, Qt::AlignLeft | Qt::AlignTop))
    , m_vacaStatusL(AttendanceLook::plainLabel(contentView(), 15, QColor(83, 131, 53), Qt::AlignRight | Qt::AlignVCenter))
    , m_vacaAduL(new QLabel(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    m_reasonL->setWordWrap(true);
    // approverText is rendered as rich text, so this label is made directly and given its font
    // here.
    m_vacaAduL->setTextFormat(Qt::RichText);
    m_vacaAduL->setFont(AttendanceLook::font(14));
}

void LQMeVacationCell::setVacaModel(const LQMeVacationModel &model)
{
    // Stored before the layout call at the end, because layoutSubviews reads the reason height
    // from it.
    m_vacaModel = model;
    const auto shown = [](const QString &t) { return AttendanceLook::reformat(t, QStringLiteral("MM-dd HH:mm")); };
    m_timeAreaL->setText(QStringLiteral("%1 ~ %2").arg(shown(model.startTime), shown(model.endTime)));
    m_reasonL->setText(model.reason);
    // A reused row without a decision shows none, not its last record's.
    m_vacaStatusL->setText(AttendanceLook::leaveStateText(model.isAudit, model.isPass, true));
    m_vacaAduL->setText(model.nickByAuditUserId.isEmpty() ? QString() : AttendanceLook::approverText(model.nickByAuditUserId));
    m_timeCouL->setText(model.days);
    // A reused row may get a reason of another height, so the frames are computed again for each
    // model.
    layoutSubviews();
}

void LQMeVacationCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = int(m_vacaModel.reasonLabelHeight);
    m_timeAreaL->setGeometry(10, 10, w - 80, 30);
    m_timeCouL->setGeometry(w - 70, 10, 60, 30);
    m_reasonL->setGeometry(10, 62, w - 60, h);
    m_vacaAduL->setGeometry(10, 67 + h, w - 130, 40);
    m_vacaStatusL->setGeometry(w - 110, 67 + h, 100, 40);
}
