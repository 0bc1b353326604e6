#pragma once

#include "ui/CommonViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

class QLabel;
class QLineEdit;
class QPushButton;

// The shell's own login screen, used while no feature offers the real one:
// phone and password, signed in through the shell's login exchange.
class ShellLoginViewController final : public CommonViewController
{
    Q_OBJECT

public:
    explicit ShellLoginViewController(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *phoneField() const { return m_phone; }
    [[nodiscard]] QLineEdit *passwordField() const { return m_password; }
    [[nodiscard]] QPushButton *loginButton() const { return m_login; }
    void login();

    static inline const QString kTitle = QStringLiteral("登录");
    static inline const QString kEmptyFields = QStringLiteral("请输入手机号和密码");
    static inline const QString kLoggingIn = QStringLiteral("正在登录...");

protected:
    void viewDidLoad() override;

private:
    QPointer<QLineEdit> m_phone;
    QPointer<QLineEdit> m_password;
    QPointer<QPushButton> m_login;
    QPointer<QLabel> m_message;
    bool m_busy = false;
};
