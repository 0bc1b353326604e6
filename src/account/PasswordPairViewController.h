#pragma once

#include "ui/CommonViewController.h"

class QLineEdit;
class QPushButton;

// What the screens that set a new password share: two masked fields over a
// green "确 定" that wakes once both hold text, laid out under the bar.
class PasswordPairViewController : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kTooLong = QStringLiteral("密码最多输入18位");

    void textChange();

protected:
    explicit PasswordPairViewController(QWidget *parent = nullptr);

    // The field that takes the new password, where typing past the longest
    // password is refused with kTooLong.
    enum class NewPassword { First, Second };

    // Makes the two fields with their placeholders, then the button.
    void buildPasswordPair(const QString &firstPlaceholder, const QString &secondPlaceholder, NewPassword limited);
    void resizeEvent(QResizeEvent *event) override;

    QLineEdit *m_firstField = nullptr;
    QLineEdit *m_secondField = nullptr;
    QPushButton *m_sureButton = nullptr;

private:
    void layoutViews();
};
