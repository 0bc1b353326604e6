#pragma once

#include "platform/ui/TableViewCell.h"

class QLabel;
class QPushButton;

// One class row of the class pickers: the name and a check box that only
// shows the state (the whole row takes the tap).
class LQSelectClassCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static const QString kIdentifier; // "LQSelectClassCell"

    explicit LQSelectClassCell(QWidget *parent = nullptr);

    [[nodiscard]] QLabel *classNameLabel() const { return m_classNameLabel; }
    [[nodiscard]] QPushButton *checkBoxButton() const { return m_checkBoxButton; }
    [[nodiscard]] bool isChecked() const { return m_isChecked; }
    void setIsChecked(bool checked);

protected:
    void layoutSubviews() override;

private:
    QLabel *const m_classNameLabel;
    QPushButton *const m_checkBoxButton;
    bool m_isChecked = false;
};
