#pragma once

#include "ui/CommonViewController.h"


class QLineEdit;
class QPushButton;

// Password change for the signed-in user: the old and the new password.
class LQCreatePswViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kChangeAction = QStringLiteral("user_changePassword.action");
    static inline const QString kTooShort = QStringLiteral("密码最少输入6位");
    static inline const QString kWrongOld = QStringLiteral("输入旧密码错误!");
    static inline const QString kDone = QStringLiteral("密码修改成功");

    explicit LQCreatePswViewController(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *inputPswField() const { return m_inputPswField; }
    [[nodiscard]] QLineEdit *createPswField() const { return m_createPswField; }
    [[nodiscard]] QPushButton *surebtn() const { return m_surebtn; }

    void surebtnClick();
    void textChange();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();

    QLineEdit *m_inputPswField = nullptr;
    QLineEdit *m_createPswField = nullptr;
    QPushButton *m_surebtn = nullptr;
};
