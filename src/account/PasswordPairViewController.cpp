/*
 * Gives password screens two fields and a confirm button that is enabled while neither field is
 * empty. A subclass calls buildPasswordPair once; from then on text changes drive the button and
 * resizes drive the layout.
 */
#include "account/PasswordPairViewController.h"

#include "account/AccountLook.h"
#include "account/PasswordRule.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

PasswordPairViewController::PasswordPairViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void PasswordPairViewController::buildPasswordPair(const QString &firstPlaceholder, const QString &secondPlaceholder,
                                                   NewPassword limited)
{
    AccountLook::endEditingOnBackgroundTouch(this);
    m_firstField = AccountLook::passwordField(firstPlaceholder, this);
    m_secondField = AccountLook::passwordField(secondPlaceholder, this);
    for (auto *field : {m_firstField, m_secondField})
        connect(field, &QLineEdit::textChanged, this, &PasswordPairViewController::textChange);
    QPointer<PasswordPairViewController> self(this);
    // Just one of the two fields is limited, the one the subclass names. The guarded pointer keeps
    // the callback harmless if it runs after the screen is gone.
    AccountLook::limitLength(limited == NewPassword::First ? m_firstField : m_secondField, PasswordRule::kMaxLength, [self] {
        if (self)
            self->showMessageWithHUD(kTooLong);
    });
    m_sureButton = AccountLook::greenButton(QStringLiteral("确 定"), this);
    m_sureButton->setEnabled(false);
    layoutViews();
}

void PasswordPairViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void PasswordPairViewController::layoutViews()
{
    // Resizes may arrive before buildPasswordPair. The button is made last, so once it exists both
    // fields do too.
    if (!m_sureButton)
        return;
    AccountLook::layoutPasswordRows(m_firstField, m_secondField, m_sureButton, topLayoutGuide() + 20, width());
}

void PasswordPairViewController::textChange()
{
    // Only emptiness counts here: a single space or a too short password also enables the button.
    // Needs buildPasswordPair to have run.
    m_sureButton->setEnabled(!m_firstField->text().isEmpty() && !m_secondField->text().isEmpty());
}
