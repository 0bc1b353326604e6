#include "account/LQForgetTwoViewController.h"

#include "account/AccountLook.h"
#include "account/LQNewLoginViewController.h"
#include "account/LoginShell.h"
#include "account/PasswordRule.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>

LQForgetTwoViewController::LQForgetTwoViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQForgetTwoViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    AccountLook::setBackground(this, QColor(229, 229, 229));
    setTitleMessage(QStringLiteral("找回密码"));
    setShowLeft(true);
    AccountLook::endEditingOnBackgroundTouch(this);

    m_createPswField = AccountLook::passwordField(QStringLiteral("请输入新密码(6-18位)"), this);
    m_repatePswField = AccountLook::passwordField(QStringLiteral("请再次输入新密码"), this);
    for (auto *field : {m_createPswField, m_repatePswField})
        connect(field, &QLineEdit::textChanged, this, &LQForgetTwoViewController::textChange);
    QPointer<LQForgetTwoViewController> self(this);
    AccountLook::limitLength(m_createPswField, PasswordRule::kMaxLength, [self] {
        if (self)
            self->showMessageWithHUD(kTooLong);
    });
    m_sureBtn = AccountLook::greenButton(QStringLiteral("确 定"), this);
    m_sureBtn->setEnabled(false);
    connect(m_sureBtn, &QPushButton::clicked, this, &LQForgetTwoViewController::sureBtnClick);
    layoutViews();
}

void LQForgetTwoViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQForgetTwoViewController::layoutViews()
{
    if (!m_sureBtn)
        return;
    AccountLook::layoutPasswordRows(m_createPswField, m_repatePswField, m_sureBtn, topLayoutGuide() + 20, width());
}

void LQForgetTwoViewController::textChange()
{
    m_sureBtn->setEnabled(!m_createPswField->text().isEmpty() && !m_repatePswField->text().isEmpty());
}

void LQForgetTwoViewController::sureBtnClick()
{
    const auto password = m_createPswField->text();
    if (const auto problem = PasswordRule::check(password); problem != PasswordRule::Problem::None) {
        showMessageWithHUD(problem == PasswordRule::Problem::Characters ? kSpecialCharacters : kBadLength);
        return;
    }
    const auto repeated = m_repatePswField->text();
    if (password != repeated) {
        m_sureBtn->setEnabled(false);
        showMessageWithHUD(kMismatch);
        return;
    }
    const auto phone = m_phone;
    ScreenRequest::sendForm(this, kResetAction, {{QStringLiteral("newPassword"), PasswordRule::hash(repeated)}}, kFailed,
             [this, phone, repeated](const QJsonDocument &) {
                 // The stored password would otherwise be the old one, which the
                 // automatic login and the silent re-login keep sending.
                 LQNewLoginViewController::replaceStoredPassword(phone, repeated);
                 platform::StatusHUD::showSuccessWithStatus(kDone);
                 platform::after(kRootDelayMs, this, [] { LoginShell::makeLoginScreenRoot(); });
             });
}
