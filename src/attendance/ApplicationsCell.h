/*
 * Declares a reusable row whose two buttons report to a delegate. Its views are made once by the
 * constructor, and each new model only refills them.
 */
#pragma once

#include "attendance/ApplicationsModel.h"
#include "platform/ui/TableViewCell.h"

class ApplicationDelegate;
class QLabel;
class QPushButton;
namespace platform {
class ImageView;
}

// The row of a pending leave request with its decline and agree buttons.
class ApplicationsCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("ApplicationsCell");

    ApplicationsCell();

    void setApplicationModel(const ApplicationsModel &model);
    // Not owned.
    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }

    // Public, so that a decision can also be triggered without a tap; the button runs the same
    // method.
    void applicationerDisagreeBtn();
    void applicationerAgreeBtn();

    [[nodiscard]] QLabel *applicationerNameLabel() const { return m_name; }
    [[nodiscard]] QPushButton *disagreeBtn() const { return m_disagree; }
    [[nodiscard]] QPushButton *agreeBtn() const { return m_agree; }

protected:
    void layoutSubviews() override;

private:
    // The delegate must outlive the cell or be reset to null first, since only null is checked
    // before a call.
    ApplicationDelegate *m_delegate = nullptr;
    platform::ImageView *const m_picture;
    QLabel *const m_name;
    QLabel *const m_date;
    QLabel *const m_start;
    QLabel *const m_end;
    QLabel *const m_reason;
    QPushButton *const m_disagree;
    QPushButton *const m_agree;
    // Kept from the last model for layouts that run later.
    double m_reasonHeight = 0;
};
