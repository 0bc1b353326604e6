#include "account/LQForgetViewController.h"

#include "account/AccountLook.h"
#include "account/CheckCodeReply.h"
#include "account/LQForgetTwoViewController.h"
#include "account/LoginShell.h"
#include "account/SendButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenLook.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kSide = 15;
constexpr int kRowHeight = 44;
constexpr int kSendWidth = 100;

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
    m_nextBtn = AccountLook::solidButton(QStringLiteral("下一步"), AccountLook::kGreen, 15, 16, this);
    m_nextBtn->setStyleSheet(m_nextBtn->styleSheet()
                             + QStringLiteral("QPushButton:disabled { background: rgb(198,198,198); }"));
    m_sendBtn->setEnabled(false);
    m_nextBtn->setEnabled(false);

    connect(m_phonetextField, &QLineEdit::textChanged, this, &LQForgetViewController::textChange);
    connect(m_SpwdtextField, &QLineEdit::textChanged, this, &LQForgetViewController::textChange);
    connect(m_sendBtn, &QPushButton::clicked, this, &LQForgetViewController::sendBtnClick);
    connect(m_nextBtn, &QPushButton::clicked, this, &LQForgetViewController::nextbtnClick);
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

void LQForgetViewController::viewLayoutGuidesChanged()
{
    layoutViews();
}

void LQForgetViewController::layoutViews()
{
    if (!m_phonetextField)
        return;
    const int top = topLayoutGuide() + 20;
    m_phonetextField->setGeometry(kSide, top, width() - 3 * kSide - kSendWidth, kRowHeight);
    m_sendBtn->setGeometry(width() - kSide - kSendWidth, top + 4, kSendWidth, kRowHeight - 8);
    m_SpwdtextField->setGeometry(kSide, top + kRowHeight + 10, width() - 2 * kSide, kRowHeight);
    m_nextBtn->setGeometry(kSide, top + 2 * kRowHeight + 40, width() - 2 * kSide, 40);
}

void LQForgetViewController::textChange()
{
    m_nextBtn->setEnabled(!m_phonetextField->text().isEmpty() && !m_SpwdtextField->text().isEmpty());
    m_sendBtn->setEnabled(!m_phonetextField->text().isEmpty());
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
    m_sendBtn->setEnabled(false);
    m_sendBtn->didChange([](SendButton *, int seconds) { return QStringLiteral("剩余%1秒").arg(seconds); });
    m_sendBtn->didFinished([](SendButton *button, int) {
        button->setEnabled(true);
        return kSendTitle;
    });
    m_sendBtn->startWithSecond(kCountdownSeconds);
}

void LQForgetViewController::httpTalvern()
{
    QPointer<LQForgetViewController> self(this);
    LQHttpDownload::download(
        CheckCodeReply::kSendCodeAction,
        CheckCodeReply::sendCodeForm(m_phonetextField->text(), CheckCodeReply::kTypeRecovery, QStringLiteral("2")),
        [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            const auto outcome = CheckCodeReply::sendCodeOutcome(CheckCodeReply::Screen::NewDeviceOrRecovery,
                                                                 error, LQHttpDownload::statusOf(json));
            switch (outcome.style) {
            case CheckCodeReply::Style::Toast: self->showMessageWithHUD(outcome.message); break;
            case CheckCodeReply::Style::SuccessHud: platform::StatusHUD::showSuccessWithStatus(outcome.message); break;
            case CheckCodeReply::Style::ErrorHud: platform::StatusHUD::showErrorWithStatus(outcome.message); break;
            }
            if (!outcome.keepsCountdown)
                self->m_sendBtn->stop();
        });
}

void LQForgetViewController::nextbtnClick()
{
    const auto phone = m_phonetextField->text();
    QPointer<LQForgetViewController> self(this);
    LQHttpDownload::download(
        CheckCodeReply::kVerifyAction, CheckCodeReply::verifyForm(phone, m_SpwdtextField->text()),
        [self, phone](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            if (error) {
                self->showMessageWithHUD(error->domain);
                return;
            }
            if (LQHttpDownload::statusOf(json) != 1) {
                platform::StatusHUD::showErrorWithStatus(CheckCodeReply::kWrongCode);
                return;
            }
            self->textChange();
            auto *next = new LQForgetTwoViewController;
            next->setPhone(phone);
            if (auto *navigation = self->navigationController())
                navigation->pushViewController(next, true);
            else
                delete next;
        });
}
