/*
 * Takes a new password twice, checks it and sends its hash to the server to finish a password
 * recovery. The field text goes through the password rule, then the comparison with the repeat,
 * and reaches the network if both pass. On success the locally stored password is replaced first,
 * then the success message shows, and after a short delay the login screen becomes the root.
 */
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
    : PasswordPairViewController(parent)
{
}

void LQForgetTwoViewController::viewDidLoad()
{
    PasswordPairViewController::viewDidLoad();
    AccountLook::setBackground(this, QColor(229, 229, 229));
    setTitleMessage(QStringLiteral("找回密码"));
    setShowLeft(true);
    buildPasswordPair(QStringLiteral("请输入新密码(6-18位)"), QStringLiteral("请再次输入新密码"),
                      NewPassword::First);
    // Connecting a null sender makes no connection, so m_sureButton has to exist by this point.
    connect(m_sureButton, &QPushButton::clicked, this, &LQForgetTwoViewController::sureBtnClick);
}

void LQForgetTwoViewController::sureBtnClick()
{
    const auto password = m_firstField->text();
    if (const auto problem = PasswordRule::check(password); problem != PasswordRule::Problem::None) {
        showMessageWithHUD(problem == PasswordRule::Problem::Characters ? kSpecialCharacters : kBadLength);
        return;
    }
    const auto repeated = m_secondField->text();
    // The rule check comes first, so a first entry that breaks the rule gets that message even
    // when the two entries also differ.
    if (password != repeated) {
        m_sureButton->setEnabled(false);
        showMessageWithHUD(kMismatch);
        return;
    }
    // Copied by value because the reply arrives later; the phone picks the stored login to update
    // and is not part of the form.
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
