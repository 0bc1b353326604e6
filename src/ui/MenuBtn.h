#pragma once

#include <QPushButton>

// A button with its picture to the right of its title.
class MenuBtn final : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
