/*
 * Shows one leave request: time span, reason, auditor and decision. setVacaModel fills the labels
 * and then lays them out again, because the measured height of the reason decides where the labels
 * below it go.
 */
#include "attendance/LQCheckVacationCell.h"

#include "attendance/AttendanceLook.h"

#include <QLabel>

LQCheckVacationCell::LQCheckVacationCell()
    : platform::TableViewCell(Style::Default, kReuseIdentifier)
    , m_content(new QWidget(contentView()))
    , m_vacaTime(AttendanceLook::plainLabel(contentView(), 15, Qt::darkGray))
    , m_vacaReason(AttendanceLook::plainLabel(m_content, 15, Qt::black, Qt::AlignLeft | Qt::AlignTop))
    , m_vacaDesigner(AttendanceLook::plainLabel(contentView(), 14, Qt::darkGray))
    , m_vacaStatus(AttendanceLook::plainLabel(contentView(), 15, QColor(83, 131, 53), Qt::AlignRight | Qt::AlignVCenter))
{
    setSelectionStyle(SelectionStyle::None);
    m_vacaReason->setWordWrap(true);
}

void LQCheckVacationCell::setVacaModel(const LQCheckVacaModel &model)
{
    m_vacaModel = model;
    const auto shown = [](const QString &t) { return AttendanceLook::reformat(t, QStringLiteral("MM-dd HH:mm")); };
    // The two-argument arg() fills both places in one pass, so text put in for %1 is not searched
    // for %2.
    m_vacaTime->setText(QStringLiteral("请假时段: %1 ~ %2").arg(shown(model.startTime), shown(model.endTime)));
    m_vacaReason->setText(model.reason);
    // This row knows the upper-case decisions only.
    // A reused row without a decision shows none, not its last record's.
    m_vacaStatus->setText(AttendanceLook::leaveStateText(model.isAudit, model.isPass, false));
    // Empties the label on a reused row when the request names no auditor.
    m_vacaDesigner->setText(model.nickByAuditUserId.isEmpty() ? QString()
                                                              : QStringLiteral("审核人: %1").arg(model.nickByAuditUserId));
    // A new record can change the reason height without any resize, so the layout is run by hand.
    layoutSubviews();
}

void LQCheckVacationCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    // A 40 px reason takes y 51 to 91 of the row, and the auditor and status labels start at 92.
    const int h = int(m_vacaModel.reasonLabelHeight);
    m_vacaTime->setGeometry(10, 10, w - 20, 30);
    m_content->setGeometry(10, 46, w - 20, h + 10);
    m_vacaReason->setGeometry(0, 5, w - 20, h);
    m_vacaDesigner->setGeometry(10, 52 + h, w - 130, 40);
    m_vacaStatus->setGeometry(w - 110, 52 + h, 100, 40);
}
