#include "account/LQNewRegistertwoViewController.h"

#include "account/AccountLook.h"
#include "account/CheckCodeReply.h"
#include "account/LQNewRegisterThreeViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/SendButton.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kSide = 15;
constexpr int kRowHeight = 44;
constexpr int kSendWidth = 100;

} // namespace

LQNewRegistertwoViewController::LQNewRegistertwoViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQNewRegistertwoViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    AccountLook::setBackground(this, QColor(223, 223, 223));
    setShowLeft(true);
    AccountLook::endEditingOnBackgroundTouch(this);

    m_phoneTextField = AccountLook::textField(QStringLiteral("请输入手机号码"), this);
    m_codeTextField = AccountLook::textField(QStringLiteral("请输入验证码"), this);
    m_phoneTextField->setTextMargins(10, 0, 10, 0);
    m_codeTextField->setTextMargins(10, 0, 10, 0);
    m_sendBtn = new SendButton(this);
    m_sendBtn->setText(kSendTitle);
    m_sendBtn->setFocusPolicy(Qt::NoFocus);
    m_sendBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: rgb(83,131,53); border: 0.6px solid rgb(83,131,53); border-radius: 6px; }"
        "QPushButton:disabled { color: rgb(160,160,160); }"));
    m_sureBtn = AccountLook::solidButton(QStringLiteral("确 定"), AccountLook::kGreen, 15, 16, this);
    m_sureBtn->setStyleSheet(m_sureBtn->styleSheet()
                             + QStringLiteral("QPushButton:disabled { background: rgb(198,198,198); }"));
    m_sendBtn->setEnabled(false);
    m_sureBtn->setEnabled(false);

    if (m_roleType == LQNewRegisterViewController::kDirectorRole) {
        setTitleMessage(QStringLiteral("园长注册"));
        m_sureBtn->setVisible(false);
        QPointer<LQNewRegistertwoViewController> self(this);
        auto *next = new platform::BarButtonItem(QStringLiteral("下一步"), [self] {
            if (self)
                self->sureBtnClick();
        });
        next->setTitleColor(Qt::white);
        navigationItem()->setRightBarButtonItem(next);
    } else {
        setTitleMessage(QStringLiteral("教师注册"));
    }

    connect(m_phoneTextField, &QLineEdit::textChanged, this, &LQNewRegistertwoViewController::textChange);
    connect(m_codeTextField, &QLineEdit::textChanged, this, &LQNewRegistertwoViewController::textChange);
    connect(m_sendBtn, &QPushButton::clicked, this, &LQNewRegistertwoViewController::sendBtnClick);
    connect(m_sureBtn, &QPushButton::clicked, this, &LQNewRegistertwoViewController::sureBtnClick);
    layoutViews();
}

void LQNewRegistertwoViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQNewRegistertwoViewController::viewLayoutGuidesChanged()
{
    layoutViews();
}

void LQNewRegistertwoViewController::layoutViews()
{
    if (!m_sureBtn)
        return;
    const int top = topLayoutGuide() + 20;
    m_phoneTextField->setGeometry(kSide, top, width() - 3 * kSide - kSendWidth, kRowHeight);
    m_sendBtn->setGeometry(width() - kSide - kSendWidth, top + 4, kSendWidth, kRowHeight - 8);
    m_codeTextField->setGeometry(kSide, top + kRowHeight + 10, width() - 2 * kSide, kRowHeight);
    m_sureBtn->setGeometry(kSide, top + 2 * kRowHeight + 40, width() - 2 * kSide, 40);
}

void LQNewRegistertwoViewController::textChange()
{
    m_sureBtn->setEnabled(!m_phoneTextField->text().isEmpty() && !m_codeTextField->text().isEmpty());
    m_sendBtn->setEnabled(!m_phoneTextField->text().isEmpty());
}

void LQNewRegistertwoViewController::sendBtnClick()
{
    AccountLook::endEditing(this);
    QPointer<LQNewRegistertwoViewController> self(this);
    LQHttpDownload::download(
        CheckCodeReply::kSendCodeAction,
        CheckCodeReply::sendCodeForm(m_phoneTextField->text(), CheckCodeReply::kTypeRegistration, m_roleType),
        [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            const auto outcome = CheckCodeReply::sendCodeOutcome(CheckCodeReply::Screen::Registration, error,
                                                                 LQHttpDownload::statusOf(json));
            self->showMessageWithHUD(outcome.message);
            if (!outcome.keepsCountdown)
                self->m_sendBtn->stop();
        });
    m_sendBtn->setEnabled(false);
    m_sendBtn->didChange([](SendButton *, int seconds) { return QStringLiteral("剩余%1秒").arg(seconds); });
    m_sendBtn->didFinished([](SendButton *button, int) {
        button->setEnabled(true);
        return kSendTitle;
    });
    m_sendBtn->startWithSecond(kCountdownSeconds);
}

void LQNewRegistertwoViewController::sureBtnClick()
{
    AccountLook::endEditing(this);
    if (m_phoneTextField->text().isEmpty()) {
        showMessageWithHUD(kNoPhone);
        return;
    }
    if (m_codeTextField->text().isEmpty()) {
        showMessageWithHUD(kNoCode);
        return;
    }
    QPointer<LQNewRegistertwoViewController> self(this);
    LQHttpDownload::download(
        CheckCodeReply::kVerifyAction, CheckCodeReply::verifyForm(m_phoneTextField->text(), m_codeTextField->text()),
        [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            if (error) {
                self->showMessageWithHUD(error->domain);
                return;
            }
            if (LQHttpDownload::statusOf(json) != 1) {
                self->showMessageWithHUD(CheckCodeReply::kWrongCode);
                return;
            }
            auto *next = new LQNewRegisterThreeViewController;
            next->setRoleType(self->m_roleType);
            next->setPhone(self->m_phoneTextField->text());
            self->navigationController()->pushViewController(next, true);
        });
}
