#pragma once

#include "ui/CommonViewController.h"

class QLabel;

// "关于我们": the app's logo and texts.
class LQUsViewController final : public CommonViewController
{
    Q_OBJECT

public:
    explicit LQUsViewController(QWidget *parent = nullptr);

    // Distance of the logo from the top, chosen by the screen height.
    [[nodiscard]] int logoTop() const { return m_logoTop; }

    void goBack() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *const m_logo;
    QLabel *const m_texts;
    int m_logoTop = 70; // the layout's own value, kept on tall screens
};
