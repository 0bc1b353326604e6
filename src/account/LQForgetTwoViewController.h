/*
 * Declares the screen that sets a new password once a phone number has been confirmed. The
 * messages and the server action are public constants, and the caller hands over the phone before
 * showing the screen, since the success path needs it.
 */
#pragma once

#include "account/PasswordPairViewController.h"

// Password recovery, step 2: the new password twice.
class LQForgetTwoViewController final : public PasswordPairViewController
{
    Q_OBJECT

public:
    static inline const QString kResetAction = QStringLiteral("user_resetPassword.action");
    static inline const QString kBadLength = QStringLiteral("密码长度为6-18位");
    static inline const QString kSpecialCharacters = QStringLiteral("请不要输入特殊字符");
    static inline const QString kMismatch = QStringLiteral("密码不相同或为空，请重置!");
    static inline const QString kDone = QStringLiteral("修改密码成功");
    static inline const QString kFailed = QStringLiteral("密码修改失败，请重试");
    // Milliseconds between showing kDone and making the login screen the root.
    static constexpr int kRootDelayMs = 200;

    explicit LQForgetTwoViewController(QWidget *parent = nullptr);

    // The phone proven in step 1, whose stored password the reset replaces.
    void setPhone(const QString &phone) { m_phone = phone; }
    [[nodiscard]] QString phone() const { return m_phone; }

    [[nodiscard]] QLineEdit *createPswField() const { return m_firstField; }
    [[nodiscard]] QLineEdit *repatePswField() const { return m_secondField; }
    [[nodiscard]] QPushButton *sureBtn() const { return m_sureButton; }

    void sureBtnClick();

protected:
    void viewDidLoad() override;

private:
    // Empty until setPhone is called; sureBtnClick copies it at the moment of the click.
    QString m_phone;
};
