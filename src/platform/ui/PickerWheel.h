#pragma once

#include <QListWidget>

namespace platform {

// One wheel of a phone's picker: rows centred and chosen by a tap, the
// chosen one on a light band, with no desktop frame, scroll bar or arrows.
// It never takes the keyboard focus, so the field it serves keeps editing
// (and its picker stays up) while the wheel is turned.
class PickerWheel final : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 36;

    explicit PickerWheel(QWidget *parent = nullptr);

    // Chooses `row` and turns it into the middle of the wheel.
    void selectRow(int row);
};

} // namespace platform
