/*
 * Asks for a phone number, has a code sent to it and verifies the code before letting the user
 * choose a new password. Text changes in either field drive the enabled state of both buttons. The
 * send button starts a request together with a countdown, and the next button verifies the code
 * and, on success, pushes the new-password screen with the verified phone. Going back replaces the
 * root with the login screen instead of popping.
 */
#include "account/LQForgetViewController.h"

#include "account/AccountLook.h"
#include "account/CheckCodeReply.h"
#include "account/LQForgetTwoViewController.h"
#include "account/LoginShell.h"
#include "account/SendButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/ScreenLook.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// The separate :disabled rule is what makes the button look grey, because the fixed colours of the
// first rule would otherwise apply in both states.
void styleSendButton(QPushButton *button)
{
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: rgb(83,131,53); border: 1px solid rgb(83,131,53); border-radius: 6px; }"
        "QPushButton:disabled { color: rgb(160,160,160); border-color: rgb(198,198,198); }"));
}

} // namespace

LQForgetViewController::LQForgetViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void LQForgetViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("找回密码"));
    setLeftItemWithWithTitle(QStringLiteral("返回"));
    // The cast relies on the action being called with the screen it was set on, which is this one.
    setLeftItemAction([](BaseViewController *screen) { static_cast<LQForgetViewController *>(screen)->goBack(); });
    AccountLook::setBackground(this, QColor(234, 234, 234));
    AccountLook::endEditingOnBackgroundTouch(this);

    m_phonetextField = AccountLook::textField(QStringLiteral("请输入手机号码"), this);
    m_phonetextField->setTextMargins(10, 0, 10, 0);
    m_SpwdtextField = AccountLook::textField(QStringLiteral("请输入验证码"), this);
    m_SpwdtextField->setTextMargins(10, 0, 10, 0);
    m_sendBtn = new SendButton(this);
    m_sendBtn->setText(kSendTitle);
    m_sendBtn->setFocusPolicy(Qt::NoFocus);
    styleSendButton(m_sendBtn);
    m_nextBtn = AccountLook::greenButton(QStringLiteral("下一步"), this);
    // Both fields start empty, so both buttons start disabled; textChange decides again on each
    // edit.
    m_sendBtn->setEnabled(false);
    m_nextBtn->setEnabled(false);

    connect(m_phonetextField, &QLineEdit::textChanged, this, &LQForgetViewController::textChange);
    connect(m_SpwdtextField, &QLineEdit::textChanged, this, &LQForgetViewController::textChange);
    connect(m_sendBtn, &QPushButton::clicked, this, &LQForgetViewController::sendBtnClick);
    connect(m_nextBtn, &QPushButton::clicked, this, &LQForgetViewController::nextbtnClick);
    // A resize that came before the fields existed was skipped by layoutViews, so the first
    // placement is done here.
    layoutViews();
}

void LQForgetViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    ScreenLook::styleNavigationBar(navigationController());
}

void LQForgetViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutViews();
}

void LQForgetViewController::layoutViews()
{
    // The phone field is the first control viewDidLoad creates, so a null one means that there is
    // nothing to place yet.
    if (!m_phonetextField)
        return;
    AccountLook::layoutCodeRows(m_phonetextField, m_sendBtn, m_SpwdtextField, m_nextBtn, topLayoutGuide() + 20,
                                width());
}

void LQForgetViewController::textChange()
{
    AccountLook::enableCodeButtons(m_phonetextField, m_sendBtn, m_SpwdtextField, m_nextBtn);
}

void LQForgetViewController::goBack()
{
    LoginShell::makeLoginScreenRoot();
}

void LQForgetViewController::showMessageWithHUD(const QString &message)
{
    platform::ToastOptions options;
    options.takesTouches = true;
    platform::ProgressHUD::toast(view(), message, options);
}

void LQForgetViewController::sendBtnClick()
{
    httpTalvern();
    // The countdown starts without waiting for the reply; the last callback given to requestCode
    // in httpTalvern can end it early.
    m_sendBtn->startCountdown(kCountdownSeconds, kSendTitle);
}

void LQForgetViewController::httpTalvern()
{
    CheckCodeReply::requestCode(
        this, CheckCodeReply::Screen::NewDeviceOrRecovery,
        CheckCodeReply::sendCodeForm(m_phonetextField->text(), CheckCodeReply::kTypeRecovery, QStringLiteral("2")),
        [this](const QString &message) { showMessageWithHUD(message); }, [this] { m_sendBtn->stop(); });
}

void LQForgetViewController::nextbtnClick()
{
    // Read once before the request, so that editing the field while the reply is pending cannot
    // hand a different number to the next screen than the one verified.
    const auto phone = m_phonetextField->text();
    CheckCodeReply::verifyCode(
        this, CheckCodeReply::Screen::NewDeviceOrRecovery, CheckCodeReply::verifyForm(phone, m_SpwdtextField->text()),
        [this](const QString &message) { showMessageWithHUD(message); },
        [this, phone] {
            textChange();
            // Created without a parent: the navigation controller receives it, and without one it
            // is deleted here so that it does not leak.
            auto *next = new LQForgetTwoViewController;
            next->setPhone(phone);
            if (auto *navigation = navigationController())
                navigation->pushViewController(next, true);
            else
                delete next;
        });
}
