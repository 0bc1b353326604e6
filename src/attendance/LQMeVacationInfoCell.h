/*
 * Declares the row used by the leave list. It holds its own copy of the model, which the layout
 * reads again on later passes and which vacaInfoModel returns.
 */
#pragma once

#include "attendance/LQMeVacationInfoModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
namespace platform {
class ImageView;
}

// The row of one of the teacher's own leave requests.
class LQMeVacationInfoCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("vacaInfoCell");

    LQMeVacationInfoCell();
    void setVacaInfoModel(const LQMeVacationInfoModel &model);
    [[nodiscard]] const LQMeVacationInfoModel &vacaInfoModel() const { return m_model; }

    // Label access for callers; the contents change whenever the row is reused.
    [[nodiscard]] QLabel *nameL() const { return m_nameL; }
    [[nodiscard]] QLabel *vacaStatusL() const { return m_vacaStatusL; }
    [[nodiscard]] QLabel *vacaAdjudicatorL() const { return m_vacaAdjudicatorL; }

protected:
    void layoutSubviews() override;

private:
    LQMeVacationInfoModel m_model;
    platform::ImageView *const m_userImgView;
    QLabel *const m_nameL;
    QLabel *const m_vacaTypeL;
    QLabel *const m_startTimeL;
    QLabel *const m_endTimeL;
    QLabel *const m_timeAreaL;
    QLabel *const m_reasonL;
    QLabel *const m_vacaStatusL;
    QLabel *const m_vacaAdjudicatorL;
};
