/*
 * Builds a phone and password form, fills it from the last stored login, and hands what was typed
 * to ShellSignIn::signIn(). The button and the Return key both end in login(), where m_busy lets
 * one attempt run at a time. A failure puts its text under the button and opens the form again; a
 * success leaves the form locked.
 */
#include "app/ShellLoginViewController.h"

#include "app/ShellSignIn.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageNamed.h"
#include "service/Preference.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ShellLoginViewController::ShellLoginViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void ShellLoginViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setThc_navTitle(kTitle);
    setStyleSheet(QStringLiteral("ShellLoginViewController { background: #f2f2f2; }"));
    // A QWidget subclass paints its style sheet background only with this attribute set; without
    // it the grey would not show.
    setAttribute(Qt::WA_StyledBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 64 + 40, 24, 24);
    layout->setSpacing(14);

    auto *logo = new QLabel(this);
    logo->setAlignment(Qt::AlignCenter);
    logo->setText(QStringLiteral("云苑 · 教师版"));
    logo->setStyleSheet(QStringLiteral("color: #4f8226; font-size: 24px; font-weight: bold;"));
    layout->addWidget(logo);
    layout->addSpacing(20);

    const QString field = QStringLiteral(
        "QLineEdit { background: white; border: 1px solid #d8d8d8; border-radius: 5px; padding: 0 10px;"
        " min-height: 44px; font-size: 16px; }");
    const auto name = platform::UserDefaults::standard().string(Preference::kLoginUserNameKey);
    m_phone = new QLineEdit(this);
    m_phone->setPlaceholderText(QStringLiteral("手机号"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setMaxLength(11);
    m_phone->setStyleSheet(field);
    m_phone->setText(name);
    layout->addWidget(m_phone);

    m_password = new QLineEdit(this);
    m_password->setPlaceholderText(QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(field);
    // The stored password is filed under the user name, so there is nothing to look up until a
    // name has been saved. A name without a stored password leaves the field empty.
    if (!name.isEmpty())
        m_password->setText(platform::Keychain::password(Preference::kLoginServiceName, name).value_or(QString()));
    layout->addWidget(m_password);

    m_login = new QPushButton(kTitle, this);
    m_login->setStyleSheet(QStringLiteral(
        "QPushButton { background: #4d8026; color: white; border: none; border-radius: 5px;"
        " min-height: 44px; font-size: 17px; } QPushButton:disabled { background: #9fbf8a; }"));
    connect(m_login, &QPushButton::clicked, this, &ShellLoginViewController::login);
    connect(m_password, &QLineEdit::returnPressed, this, &ShellLoginViewController::login);
    layout->addWidget(m_login);

    m_message = new QLabel(this);
    // Failure texts come from outside this class, so they are shown literally and markup in them
    // is not interpreted.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #d0021b; font-size: 14px;"));
    layout->addWidget(m_message);
    layout->addStretch(1);
}

void ShellLoginViewController::login()
{
    // Disabling the button does not stop Return in the password field, so this flag is what blocks
    // a second request.
    if (m_busy)
        return;
    // Spaces around the phone number are dropped, but the password is taken exactly as typed,
    // since spaces may belong to it.
    const auto phone = m_phone->text().trimmed();
    const auto password = m_password->text();
    if (phone.isEmpty() || password.isEmpty()) {
        m_message->setText(kEmptyFields);
        return;
    }
    m_busy = true;
    m_login->setEnabled(false);
    m_message->setText(kLoggingIn);
    // The reply may arrive after this screen is destroyed; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<ShellLoginViewController> self(this);
    ShellSignIn::signIn(phone, password, [self](const std::optional<QString> &failure) {
        // On success this screen is already being replaced by the tab bar.
        if (!self || !failure)
            return;
        self->m_busy = false;
        self->m_login->setEnabled(true);
        self->m_message->setText(*failure);
    });
}
