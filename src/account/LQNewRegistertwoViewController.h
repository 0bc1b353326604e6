/*
 * Declares the phone check between role choice and the final form. It takes the role from the
 * screen before, adds the phone number and passes both on after the code is verified. Widgets are
 * null until viewDidLoad has run, so the accessors are of use only after that.
 */
#pragma once

#include "ui/CommonViewController.h"


class QLineEdit;
class QPushButton;
class SendButton;

// Registration, step 2: prove the phone number with an SMS code.
class LQNewRegistertwoViewController final : public CommonViewController
{
    Q_OBJECT

public:
    // Length of the countdown on the send button after a code request.
    static constexpr int kCountdownSeconds = 120;
    static inline const QString kSendTitle = QStringLiteral("获取验证码");
    static inline const QString kNoPhone = QStringLiteral("请输入真实手机号");
    static inline const QString kNoCode = QStringLiteral("请输入正确的验证码");

    explicit LQNewRegistertwoViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString roleType() const { return m_roleType; }
    void setRoleType(const QString &roleType) { m_roleType = roleType; }

    [[nodiscard]] QLineEdit *phoneTextField() const { return m_phoneTextField; }
    [[nodiscard]] QLineEdit *codeTextField() const { return m_codeTextField; }
    [[nodiscard]] SendButton *sendBtn() const { return m_sendBtn; }
    [[nodiscard]] QPushButton *sureBtn() const { return m_sureBtn; }

    void sendBtnClick();
    void sureBtnClick();
    // Connected to both text fields, so it runs for changes made by code as well as by typing.
    void textChange();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();

    QString m_roleType;
    QLineEdit *m_phoneTextField = nullptr;
    QLineEdit *m_codeTextField = nullptr;
    SendButton *m_sendBtn = nullptr;
    QPushButton *m_sureBtn = nullptr;
};
