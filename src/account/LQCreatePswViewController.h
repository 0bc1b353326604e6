/*
 * Declares the password change form on top of PasswordPairViewController, whose two fields and
 * button it uses under names of its own.
 */
#pragma once

#include "account/PasswordPairViewController.h"

// Password change for the signed-in user: the old and the new password.
class LQCreatePswViewController final : public PasswordPairViewController
{
    Q_OBJECT

public:
    static inline const QString kChangeAction = QStringLiteral("user_changePassword.action");
    static inline const QString kTooShort = QStringLiteral("密码最少输入6位");
    // Shown for status -5 only.
    static inline const QString kWrongOld = QStringLiteral("输入旧密码错误!");
    static inline const QString kDone = QStringLiteral("密码修改成功");

    explicit LQCreatePswViewController(QWidget *parent = nullptr);

    // The first field of the inherited pair holds the old password and the second the new one, as
    // viewDidLoad sets them up.
    [[nodiscard]] QLineEdit *inputPswField() const { return m_firstField; }
    [[nodiscard]] QLineEdit *createPswField() const { return m_secondField; }
    [[nodiscard]] QPushButton *surebtn() const { return m_sureButton; }

    void surebtnClick();

protected:
    void viewDidLoad() override;
};
