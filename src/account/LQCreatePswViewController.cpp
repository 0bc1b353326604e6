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
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void LQCreatePswViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("用户密码修改"));
    setShowLeft(true);
    AccountLook::setBackground(this, QColor(234, 234, 234));
    AccountLook::endEditingOnBackgroundTouch(this);

    m_inputPswField = AccountLook::passwordField(QStringLiteral("请输入旧密码"), this);
    m_createPswField = AccountLook::passwordField(QStringLiteral("请输入新密码(6-18位)"), this);
    for (auto *field : {m_inputPswField, m_createPswField})
        connect(field, &QLineEdit::textChanged, this, &LQCreatePswViewController::textChange);
    QPointer<LQCreatePswViewController> self(this);
    AccountLook::limitLength(m_createPswField, PasswordRule::kMaxLength, [self] {
        if (self)
            self->showMessageWithHUD(LQForgetTwoViewController::kTooLong);
    });
    m_surebtn = AccountLook::greenButton(QStringLiteral("确 定"), this);
    m_surebtn->setEnabled(false);
    connect(m_surebtn, &QPushButton::clicked, this, &LQCreatePswViewController::surebtnClick);
    layoutViews();
}

void LQCreatePswViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQCreatePswViewController::layoutViews()
{
    if (!m_surebtn)
        return;
    AccountLook::layoutPasswordRows(m_inputPswField, m_createPswField, m_surebtn, topLayoutGuide() + 20, width());
}

void LQCreatePswViewController::textChange()
{
    m_surebtn->setEnabled(!m_inputPswField->text().isEmpty() && !m_createPswField->text().isEmpty());
}

void LQCreatePswViewController::surebtnClick()
{
    const auto password = m_createPswField->text();
    switch (PasswordRule::check(password)) {
    case PasswordRule::Problem::None: break;
    case PasswordRule::Problem::TooShort: showMessageWithHUD(kTooShort); return;
    case PasswordRule::Problem::TooLong: showMessageWithHUD(LQForgetTwoViewController::kBadLength); return;
    case PasswordRule::Problem::Characters: showMessageWithHUD(LQForgetTwoViewController::kSpecialCharacters); return;
    }
    ScreenRequest::sendForm(
        this, kChangeAction,
        {{QStringLiteral("password"), PasswordRule::hash(m_inputPswField->text())},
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
