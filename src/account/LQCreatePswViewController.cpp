/*
 * Changes the password of the signed-in user. surebtnClick checks the new password locally, then
 * sends the hashes of the old and the new one. On success it replaces the stored password, reports
 * the change and leaves the screen. When the local check fails, a message is shown and no request
 * is sent.
 */
#include "account/LQCreatePswViewController.h"

#include "account/AccountLook.h"
#include "account/LQForgetTwoViewController.h"
#include "account/LQNewLoginViewController.h"
#include "account/PasswordRule.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "ui/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>

LQCreatePswViewController::LQCreatePswViewController(QWidget *parent)
    : PasswordPairViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void LQCreatePswViewController::viewDidLoad()
{
    PasswordPairViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("用户密码修改"));
    setShowLeft(true);
    AccountLook::setBackground(this, QColor(234, 234, 234));
    // The order is fixed: first field old, second field new. surebtnClick and the accessors in the
    // header rely on it.
    buildPasswordPair(QStringLiteral("请输入旧密码"), QStringLiteral("请输入新密码(6-18位)"),
                      NewPassword::Second);
    connect(m_sureButton, &QPushButton::clicked, this, &LQCreatePswViewController::surebtnClick);
}

void LQCreatePswViewController::surebtnClick()
{
    // Read once, so the text that was checked is also the text that is hashed and later stored,
    // even if the field is edited while the request runs.
    const auto password = m_secondField->text();
    switch (PasswordRule::check(password)) {
    case PasswordRule::Problem::None: break;
    case PasswordRule::Problem::TooShort: showMessageWithHUD(kTooShort); return;
    case PasswordRule::Problem::TooLong: showMessageWithHUD(LQForgetTwoViewController::kBadLength); return;
    case PasswordRule::Problem::Characters: showMessageWithHUD(LQForgetTwoViewController::kSpecialCharacters); return;
    }
    // The old password is not checked here; the server judges it and answers -5 when it is wrong.
    // Other failing statuses share one general text. The form carries hashes, while the callback
    // keeps the plain text for replaceStoredPassword.
    ScreenRequest::sendForm(
        this, kChangeAction,
        {{QStringLiteral("password"), PasswordRule::hash(m_firstField->text())},
         {QStringLiteral("newPassword"), PasswordRule::hash(password)}},
        [](qint64 status) { return status == -5 ? kWrongOld : LQForgetTwoViewController::kFailed; },
        [this, password](const QJsonDocument &) {
            // Keeps the automatic login and the silent re-login working.
            LQNewLoginViewController::replaceStoredPassword(Preference::defaultPreference().orbitCampusUserId(),
                                                            password);
            platform::StatusHUD::showSuccessWithStatus(kDone);
            if (auto *navigation = navigationController())
                navigation->popViewController(true);
        });
}
