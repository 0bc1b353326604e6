/*
 * Covers password recovery by SMS, the password change of a signed-in user and the feedback
 * screen, all worked through their widgets against the emulated server. recoverUpToStepTwo takes a
 * case from the sign-in screen to the second recovery step. The recovery and change cases then
 * follow the new password into storage, because the next sign-in uses what is kept there. Refusals
 * found locally show as a toast right after the click, while server replies are awaited.
 */
#include "AccountFixture.h"

#include "account/LQCreatePswViewController.h"
#include "account/LQForgetTwoViewController.h"
#include "account/LQForgetViewController.h"
#include "account/LQNewLoginViewController.h"
#include "account/SendButton.h"
#include "account/SuggestionViewController.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/Preference.h"
#include "service/UserModel.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

class PasswordScreensTest : public AccountFixture
{
protected:
    // Recovery up to step 2 for `phone`.
    LQForgetTwoViewController *recoverUpToStepTwo(const QString &phone)
    {
        auto *login = frontAs<LQNewLoginViewController>();
        click(login->forgetBtn());
        auto *step1 = frontAs<LQForgetViewController>();
        if (!step1)
            return nullptr;
        type(step1->phonetextField(), phone);
        click(step1->sendBtn());
        if (!QTest::qWaitFor([] { return statusText() == QStringLiteral("成功"); }, 5000))
            return nullptr;
        // The code can be read now because the success status above means that it was sent.
        type(step1->SpwdtextField(), smsCode(phone));
        click(step1->nextBtn());
        if (!QTest::qWaitFor([this] { return frontAs<LQForgetTwoViewController>() != nullptr; }, 5000))
            return nullptr;
        return frontAs<LQForgetTwoViewController>();
    }
};

} // namespace

TEST_F(PasswordScreensTest, RecoveryStepOneButtonsFollowTheFields)
{
    click(frontAs<LQNewLoginViewController>()->forgetBtn());
    auto *step1 = frontAs<LQForgetViewController>();
    ASSERT_NE(step1, nullptr);
    EXPECT_FALSE(step1->sendBtn()->isEnabled());
    EXPECT_FALSE(step1->nextBtn()->isEnabled());
    type(step1->phonetextField(), QStringLiteral("13900009999"));
    // A phone is enough to ask for a code, but going on needs the code as well.
    EXPECT_TRUE(step1->sendBtn()->isEnabled());
    EXPECT_FALSE(step1->nextBtn()->isEnabled());

    // An unknown phone: the server refuses and the countdown stops at once.
    click(step1->sendBtn());
    // The countdown begins with the click, ahead of the reply, so a refusal has to undo it.
    EXPECT_FALSE(step1->sendBtn()->isEnabled());
    ASSERT_SOON(statusText() == QStringLiteral("用户不存在"), 5000);
    EXPECT_FALSE(step1->sendBtn()->isCounting());

    type(step1->SpwdtextField(), QStringLiteral("123456"));
    EXPECT_TRUE(step1->nextBtn()->isEnabled());
    click(step1->nextBtn());
    ASSERT_SOON(statusText() == QStringLiteral("验证码错误"), 5000);
    // A wrong code must not open step two.
    EXPECT_EQ(front(), step1);

    // Back leaves for a new sign-in screen.
    step1->goBack();
    EXPECT_SOON(frontAs<LQNewLoginViewController>() != nullptr, 3000);
}

TEST_F(PasswordScreensTest, RecoverySetsTheNewPasswordAndTheStoredOneFollows)
{
    // A stored sign-in of the same phone, as the last user left it.
    platform::UserDefaults::standard().setString(Preference::kLoginUserNameKey, kTeacher);
    platform::Keychain::setPassword(Preference::kLoginServiceName, kTeacher, kPassword);
    // Shows the screen again after the store was changed, so that it starts from the stored
    // sign-in.
    showLoginScreen();

    auto *step2 = recoverUpToStepTwo(kTeacher);
    ASSERT_NE(step2, nullptr);
    EXPECT_FALSE(step2->sureBtn()->isEnabled());

    // Each case breaks one rule: "abcde" is one short of 6, "abc def" has a fitting length of 7
    // but holds a blank, and the last pair passes both checks and differs in its final letter.
    const struct
    {
        const char *name;
        QString password;
        QString repeated;
        const char *message;
    } cases[] = {
        {"five", QStringLiteral("abcde"), QStringLiteral("abcde"), "密码长度为6-18位"},
        {"blank inside", QStringLiteral("abc def"), QStringLiteral("abc def"), "请不要输入特殊字符"},
        {"different repeat", QStringLiteral("abcdef"), QStringLiteral("abcdeg"), "密码不相同或为空，请重置!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        step2->createPswField()->setText(c.password);
        step2->repatePswField()->setText(c.repeated);
        // Setting the fields counts as an edit and must enable confirm again, whatever the case
        // before left behind.
        ASSERT_TRUE(step2->sureBtn()->isEnabled());
        click(step2->sureBtn());
        EXPECT_EQ(toastText(), QString::fromUtf8(c.message));
        platform::ProgressHUD::hideAllHUDsForView(step2, false);
    }
    EXPECT_FALSE(step2->sureBtn()->isEnabled()) << "a mismatch disables confirm until the next edit";

    // Typing a 19th character keeps 18 and says so.
    step2->createPswField()->clear();
    type(step2->createPswField(), QString(19, QLatin1Char('x')));
    EXPECT_EQ(step2->createPswField()->text(), QString(18, QLatin1Char('x')));
    EXPECT_EQ(toastText(), LQForgetTwoViewController::kTooLong);

    const auto newPassword = QStringLiteral("newpass1");
    // Setting both fields also lifts the block that the mismatch left on the confirm button.
    step2->createPswField()->setText(newPassword);
    step2->repatePswField()->setText(newPassword);
    click(step2->sureBtn());
    ASSERT_SOON(statusText() == LQForgetTwoViewController::kDone, 5000);
    ASSERT_SOON(frontAs<LQNewLoginViewController>() != nullptr, 3000);

    // The sign-in screen now offers the new password, and it works.
    auto *login = frontAs<LQNewLoginViewController>();
    // The recovered phone is the stored user's, so the stored password has to be replaced too;
    // kPassword here would mean the old one was offered.
    EXPECT_EQ(login->pasTextField()->text(), newPassword);
    click(login->loginBtn());
    EXPECT_SOON(!qobject_cast<LQNewLoginViewController *>(m_window->rootViewController()), 8000);
}

TEST_F(PasswordScreensTest, ChangeChecksTheNewPasswordAndTheOldOne)
{
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    auto *change = new LQCreatePswViewController;
    showInNavigation(change);
    EXPECT_FALSE(change->surebtn()->isEnabled());

    // The old password is right in each row, so what is refused is the new one: "abcde" for its
    // length, the other two, 7 characters long, for a comma and a slash.
    const struct
    {
        const char *name;
        QString oldPassword;
        QString newPassword;
        const char *message;
    } cases[] = {
        {"five", kPassword, QStringLiteral("abcde"), "密码最少输入6位"},
        {"comma", kPassword, QStringLiteral("abc,def"), "请不要输入特殊字符"},
        {"slash", kPassword, QStringLiteral("abc/def"), "请不要输入特殊字符"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        change->inputPswField()->setText(c.oldPassword);
        change->createPswField()->setText(c.newPassword);
        click(change->surebtn());
        EXPECT_EQ(toastText(), QString::fromUtf8(c.message));
        platform::ProgressHUD::hideAllHUDsForView(change, false);
    }

    // Both values pass the local checks, so the refusal has to come from the server, which knows
    // the old password.
    change->inputPswField()->setText(QStringLiteral("wrong1"));
    change->createPswField()->setText(QStringLiteral("abcdef"));
    click(change->surebtn());
    // Asks whether the toast was shown at some point, so it still counts if it has gone by the
    // time of the check.
    ASSERT_SOON(toastWasShown(LQCreatePswViewController::kWrongOld), 5000);
    EXPECT_EQ(front(), change);
}

TEST_F(PasswordScreensTest, AfterAChangeTheStoredPasswordStillSignsIn)
{
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    showInNavigation(new LQCreatePswViewController);
    auto *screen = frontAs<LQCreatePswViewController>();
    ASSERT_NE(screen, nullptr);
    // The hyphen is accepted, unlike the comma and slash refused in the case above.
    const auto newPassword = QStringLiteral("changed-1");
    type(screen->inputPswField(), kPassword);
    type(screen->createPswField(), newPassword);
    click(screen->surebtn());
    ASSERT_SOON(statusText() == LQCreatePswViewController::kDone, 5000);
    // The store must follow the server at once, since both sign-ins below read the password from
    // it.
    EXPECT_EQ(platform::Keychain::password(Preference::kLoginServiceName, kTeacher), newPassword);

    // The server drops the session: the silent re-login sends what is stored.
    ASSERT_TRUE(admin("/admin/session/expire?phone=" + kTeacher.toStdString()));
    bool fetched = false;
    std::optional<platform::Error> failed;
    UserModel::getCurrentUserInfo([&fetched](const UserModel &) { fetched = true; },
                                  [&failed](const platform::Error &error) { failed = error; });
    // Ends on either callback, so a failure is reported with its domain and code instead of
    // running into the time limit.
    ASSERT_SOON(fetched || failed, 10000);
    EXPECT_FALSE(failed) << failed->domain.toStdString() << " " << failed->code;

    // The next start signs in by itself with what is stored.
    platform::UserDefaults::standard().remove(Preference::kUserIdKey);
    Preference::defaultPreference().clearPreference();
    m_delegate->autoLogin();
    EXPECT_SOON(!platform::UserDefaults::standard().string(Preference::kUserIdKey).isEmpty(), 8000);
    EXPECT_FALSE(qobject_cast<LQNewLoginViewController *>(m_window->rootViewController()));
    EXPECT_NE(statusText(), AppDelegate::kAutoLoginFailed);
}

TEST_F(PasswordScreensTest, FeedbackIsSentOnceTyped)
{
    signIn(kTeacher, kPassword);
    ASSERT_FALSE(HasFatalFailure());
    // Serves as the screen underneath, so that leaving the feedback screen after sending can be
    // seen.
    auto *root = new LQCreatePswViewController;
    showInNavigation(root);
    auto *feedback = new SuggestionViewController;
    root->navigationController()->pushViewController(feedback, false);
    QApplication::processEvents();
    ASSERT_EQ(front(), feedback);

    EXPECT_FALSE(feedback->addBtn()->isEnabled());
    // isVisibleTo asks about the label relative to the text view, so the answer doesn't depend on
    // whether the window itself is shown.
    EXPECT_TRUE(feedback->noteLabel()->isVisibleTo(feedback->textView()));
    feedback->textView()->setFocus();
    QTest::keyClicks(feedback->textView(), QStringLiteral("x"));
    EXPECT_TRUE(feedback->addBtn()->isEnabled());
    EXPECT_FALSE(feedback->noteLabel()->isVisibleTo(feedback->textView()));
    feedback->textView()->clear();
    EXPECT_TRUE(feedback->addBtn()->isEnabled()) << "once enabled the button stays so";

    // A refusal keeps the screen and the text.
    ASSERT_TRUE(admin("/admin/inject?action=feedBack_publishFeedback.action&status=-1"));
    feedback->textView()->insertPlainText(QStringLiteral("园里的午餐很好"));
    click(feedback->addBtn());
    ASSERT_SOON(toastWasShown(SuggestionViewController::kFailed), 5000);
    EXPECT_EQ(feedback->textView()->toPlainText(), QStringLiteral("园里的午餐很好"));

    click(feedback->addBtn());
    ASSERT_SOON(statusText() == SuggestionViewController::kSent, 5000);
    // After a successful send the screen closes by itself and uncovers the one below.
    EXPECT_SOON(front() == root, 3000);
}
