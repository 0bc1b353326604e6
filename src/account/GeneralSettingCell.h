#pragma once

#include "platform/ui/TableViewCell.h"

#include <QPointer>

class QLabel;
namespace platform {
class Switch;
} // namespace platform

class switchClickedDelegate
{
public:
    virtual ~switchClickedDelegate() = default;
    virtual void switchStateChange(platform::Switch *sswitch) = 0;
};

// A settings row: a caption and a switch at the right.
class GeneralSettingCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("GeneralSettingCell");

    explicit GeneralSettingCell(QWidget *parent = nullptr);

    [[nodiscard]] QLabel *cellNameLabel() const { return m_cellNameLabel; }
    [[nodiscard]] platform::Switch *sswitch() const { return m_switch; }
    // Not owned; the screen that shows the cell.
    void setDelegate(switchClickedDelegate *delegate) { m_delegate = delegate; }

    void switchClicked(platform::Switch *sswitch);

protected:
    void layoutSubviews() override;

private:
    QLabel *const m_cellNameLabel;
    platform::Switch *const m_switch;
    switchClickedDelegate *m_delegate = nullptr;
};
