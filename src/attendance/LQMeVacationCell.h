/*
 * Declares a reusable row that keeps a copy of its model, since later layout passes need the
 * reason height.
 */
#pragma once

#include "attendance/LQMeVacationModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;

// The row of a teacher's leave request covering the day.
class LQMeVacationCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("vacaCell");

    LQMeVacationCell();
    void setVacaModel(const LQMeVacationModel &model);
    [[nodiscard]] QLabel *vacaStatusL() const { return m_vacaStatusL; }

protected:
    void layoutSubviews() override;

private:
    LQMeVacationModel m_vacaModel;
    // The pointers are fixed for the life of the cell; reuse changes only the label contents and
    // frames.
    QLabel *const m_timeAreaL;
    QLabel *const m_timeCouL;
    QLabel *const m_reasonL;
    QLabel *const m_vacaStatusL;
    QLabel *const m_vacaAduL;
};
