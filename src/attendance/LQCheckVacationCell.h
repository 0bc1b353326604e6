/*
 * Declares the leave request row, which keeps its own copy of the record so that a later layout
 * pass can still read the reason height.
 */
#pragma once

#include "attendance/LQCheckVacaModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;

// The row of a pupil's leave request covering the day.
class LQCheckVacationCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("vacaCell");

    LQCheckVacationCell();
    void setVacaModel(const LQCheckVacaModel &model);
    [[nodiscard]] QLabel *vacaStatus() const { return m_vacaStatus; }

protected:
    void layoutSubviews() override;

private:
    LQCheckVacaModel m_vacaModel;
    // Parent of the reason label only; the other labels sit on contentView().
    QWidget *const m_content;
    QLabel *const m_vacaTime;
    QLabel *const m_vacaReason;
    QLabel *const m_vacaDesigner;
    QLabel *const m_vacaStatus;
};
