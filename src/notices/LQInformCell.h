/*
 * Declares a row that copies texts out of the model into its labels and keeps no reference to the
 * model itself.
 */
#pragma once

#include "notices/LQInformModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;

// A row of the system notices: title, relative time and summary.
class LQInformCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kIdentifier = QStringLiteral("LQInformCell");

    LQInformCell();
    void setInform(const LQInformModel &inform);

    [[nodiscard]] QLabel *informTitle() const { return m_informTitle; }
    [[nodiscard]] QLabel *informDate() const { return m_informDate; }
    [[nodiscard]] QLabel *informContent() const { return m_informContent; }

protected:
    void layoutSubviews() override;

private:
    // The labels are children of the content view, which deletes them, so the cell needs no
    // destructor.
    QLabel *m_informTitle;
    QLabel *m_informDate;
    QLabel *m_informContent;
};
