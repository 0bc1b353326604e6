/*
 * Collects a phone number and a code, has the code sent and checked through CheckCodeReply, and
 * opens the name and password form once the check succeeds. Each edit of either field passes
 * through textChange, which updates the two buttons. Directors confirm with an item in the
 * navigation bar and teachers with the button on the page, but both end in sureBtnClick. The role
 * has to be set before viewDidLoad, which chooses between the two forms.
 */
#include "account/LQNewRegistertwoViewController.h"

#include "account/AccountLook.h"
#include "account/CheckCodeReply.h"
#include "account/LQNewRegisterThreeViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/SendButton.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QLineEdit>
#include <QPushButton>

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
    m_sureBtn = AccountLook::greenButton(QStringLiteral("确 定"), this);
    // Both fields start empty, so both buttons start disabled; textChange decides from the first
    // edit on.
    m_sendBtn->setEnabled(false);
    m_sureBtn->setEnabled(false);

    if (m_roleType == LQNewRegisterViewController::kDirectorRole) {
        setTitleMessage(QStringLiteral("园长注册"));
        // The button is hidden rather than left out, because layoutViews and textChange use it for
        // directors as well.
        m_sureBtn->setVisible(false);
        // The bar item's callback holds a guarded pointer, which turns null if the screen is
        // deleted before the item is tapped.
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

void LQNewRegistertwoViewController::layoutViews()
{
    // Covers resizes before viewDidLoad; this button is the last of the four widgets to be
    // created.
    if (!m_sureBtn)
        return;
    AccountLook::layoutCodeRows(m_phoneTextField, m_sendBtn, m_codeTextField, m_sureBtn, topLayoutGuide() + 20,
                                width());
}

void LQNewRegistertwoViewController::textChange()
{
    AccountLook::enableCodeButtons(m_phoneTextField, m_sendBtn, m_codeTextField, m_sureBtn);
}

void LQNewRegistertwoViewController::sendBtnClick()
{
    AccountLook::endEditing(this);
    // The role goes into the form along with the phone number. The first callback shows a message,
    // the second stops the countdown that is started below.
    CheckCodeReply::requestCode(
        this, CheckCodeReply::Screen::Registration,
        CheckCodeReply::sendCodeForm(m_phoneTextField->text(), CheckCodeReply::kTypeRegistration, m_roleType),
        [this](const QString &message) { showMessageWithHUD(message); }, [this] { m_sendBtn->stop(); });
    // Starts as soon as requestCode returns, without waiting for the success of the request.
    m_sendBtn->startCountdown(kCountdownSeconds, kSendTitle);
}

void LQNewRegistertwoViewController::sureBtnClick()
{
    AccountLook::endEditing(this);
    // Needed although textChange controls the page button: the director's bar item is not switched
    // by it and can be tapped with empty fields. The phone is tested first, so two empty fields
    // give only the phone message.
    if (m_phoneTextField->text().isEmpty()) {
        showMessageWithHUD(kNoPhone);
        return;
    }
    if (m_codeTextField->text().isEmpty()) {
        showMessageWithHUD(kNoCode);
        return;
    }
    CheckCodeReply::verifyCode(
        this, CheckCodeReply::Screen::Registration,
        CheckCodeReply::verifyForm(m_phoneTextField->text(), m_codeTextField->text()),
        [this](const QString &message) { showMessageWithHUD(message); },
        [this] {
            // Runs only from the last callback of verifyCode; role and phone are filled in before
            // the push.
            auto *next = new LQNewRegisterThreeViewController;
            next->setRoleType(m_roleType);
            next->setPhone(m_phoneTextField->text());
            navigationController()->pushViewController(next, true);
        });
}
