#pragma once

#include "app/AppDelegate.h"
#include "platform/ui/PhoneWindow.h"
#include "support/EmulatorProcess.h"

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QAbstractButton;
class QLineEdit;
class QWidget;


// A phone window, the account screens and a private emulator the request
// layer and the camera cloud talk to. Every case starts signed out with no
// stored login.
class AccountFixture : public testing::Test
{
protected:
    static inline const QString kTeacher = QStringLiteral("13800000001");
    static inline const QString kDirector = QStringLiteral("13800000000");
    static inline const QString kPassword = QStringLiteral("123456");

    void SetUp() override;
    void TearDown() override;

    // The screen in front, looking through the window's navigation stacks.
    [[nodiscard]] platform::ViewController *front() const;
    template<typename T>
    [[nodiscard]] T *frontAs() const
    {
        return qobject_cast<T *>(front());
    }
    // Makes a new sign-in screen the window's root.
    void showLoginScreen();
    // Signs in through the sign-in screen and waits for the tab bar.
    void signIn(const QString &phone, const QString &password);
    // Pushes `screen` onto a navigation stack that is the window's root.
    void showInNavigation(platform::ViewController *screen);

    // The text of the newest text toast, or of the status HUD.
    [[nodiscard]] static QString toastText();
    [[nodiscard]] static QString statusText();
    // Every text toast shown since the case began, oldest first. A toast
    // hides itself after 1.5 s, which a busy machine can sleep through, so
    // what waits for an answer's toast looks here.
    [[nodiscard]] QStringList shownToasts() const { return m_toasts.texts; }
    [[nodiscard]] bool toastWasShown(const QString &text) const { return m_toasts.texts.contains(text); }
    // A progress HUD (not a toast) is over `view`.
    [[nodiscard]] static bool progressShows(QWidget *view);

    static void type(QLineEdit *field, const QString &text);
    static void click(QWidget *button);

    // The emulator's SMS outbox: the last code sent to `phone`.
    [[nodiscard]] QString smsCode(const QString &phone) const;
    // Every message the outbox holds for `phone`, newest first.
    [[nodiscard]] QJsonArray smsOutbox(const QString &phone) const;
    // Admin controls (settings, injected replies); true on HTTP 200.
    bool admin(const std::string &pathAndQuery) const;
    // Binds the account to another device, so this one gets -410.
    void bindOtherDevice(const QString &phone, const QString &password) const;

    struct ToastLog final : QObject
    {
        QStringList texts;
        bool eventFilter(QObject *watched, QEvent *event) override;
    };

    EmulatorProcess m_emulator;
    ToastLog m_toasts;
    std::unique_ptr<platform::PhoneWindow> m_window;
    std::unique_ptr<AppDelegate> m_delegate;
};
