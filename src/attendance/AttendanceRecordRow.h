#pragma once

#include "platform/ui/TableViewCell.h"

#include <QColor>
#include <QString>

class QLabel;
namespace platform {
class ImageView;
}

// The two looks of a record row, shared by the teacher and pupil variants:
// a machine row with the snapshot, a roll-call row with the roll caller's portrait.
class AttendanceRecordRow : public platform::TableViewCell
{
    Q_OBJECT

public:
    enum class Kind { TeacherMachine, PupilMachine, TeacherRollCall, PupilRollCall };

    AttendanceRecordRow(Kind kind, const QString &reuseIdentifier);

    // Fills the row; the status label of a roll-call row keeps its text for a type other than "0"/"1".
    void show(const QString &recordTime, const QString &name, const QString &type, const QString &picturePath);

    [[nodiscard]] QLabel *timeLabel() const { return m_time; }
    [[nodiscard]] QLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QLabel *nameLabel() const { return m_name; }
    [[nodiscard]] platform::ImageView *picture() const { return m_picture; }

    // Text and colour of the status label by row kind and type; empty text: leave the label as it is.
    struct Status
    {
        QString text;
        QColor color;
    };
    [[nodiscard]] static Status statusFor(Kind kind, const QString &type);

protected:
    void layoutSubviews() override;

private:
    [[nodiscard]] bool machine() const { return m_kind == Kind::TeacherMachine || m_kind == Kind::PupilMachine; }

    const Kind m_kind;
    platform::ImageView *const m_picture;
    QLabel *const m_time;
    QLabel *const m_status;
    QLabel *const m_name;
};
