/*
 * Declares a reusable row that holds its views for life and takes a new record through
 * setMonthAttendanceModel.
 */
#pragma once

#include "attendance/MonthAttendanceModel.h"
#include "platform/ui/TableViewCell.h"

class QLabel;
namespace platform {
class ImageView;
}

// One person's month totals: photo, name, rate and the four counts.
class MonthAttendanceCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    // Registration and dequeueing both use this string; they must agree for the cast to this type
    // to hold.
    static inline const QString kReuseIdentifier = QStringLiteral("MonthAttendanceCell");

    MonthAttendanceCell();
    void setMonthAttendanceModel(const MonthAttendanceModel &model);

    [[nodiscard]] QLabel *attendanceNameLabel() const { return m_name; }
    [[nodiscard]] QLabel *attendanceRateLabel() const { return m_rate; }
    [[nodiscard]] QLabel *attendanceLateLabel() const { return m_late; }

protected:
    void layoutSubviews() override;

private:
    // The pointers are const: the views are made in the constructor and just their contents
    // change.
    platform::ImageView *const m_photo;
    QLabel *const m_name;
    QLabel *const m_rate;
    QLabel *const m_late;
    QLabel *const m_early;
    QLabel *const m_leave;
    QLabel *const m_absent;
};
