/*
 * Declares a row that is filled again for each request: its views are created once, as children of
 * the content view, and only their contents and positions change.
 */
#pragma once

#include "attendance/ApplicationsModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
namespace platform {
class ImageView;
}

// The row of a decided leave request with its decision badge and approver.
class ApplicationRecordCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("ApplicationRecordCell");

    ApplicationRecordCell();
    void setApplicationModel(const ApplicationsModel &model);

    // The labels stay owned by the cell; callers get them only to look at or adjust.
    [[nodiscard]] QLabel *agreeOrDisagreeLabel() const { return m_badge; }
    [[nodiscard]] QLabel *applicationerStartTimeLabel() const { return m_start; }
    [[nodiscard]] QLabel *applicationerNameLabel() const { return m_name; }

protected:
    void layoutSubviews() override;

private:
    platform::ImageView *const m_picture;
    QLabel *const m_name;
    QLabel *const m_time;
    QLabel *const m_start;
    QLabel *const m_end;
    QLabel *const m_reason;
    QLabel *const m_badge;
    QLabel *const m_approver;
    // Taken from the model in setApplicationModel(), because layoutSubviews() can run again later
    // without a model at hand.
    double m_reasonHeight = 0;
};
