/*
 * Checks the password rule, the handling of check-code replies and the countdown on the send
 * button, with no emulator or app window. The password and reply functions keep no state between
 * calls, so their tests run mostly from tables of input and expected result. The countdown does
 * keep state: its tests replace the clock with a local variable and call timerStart() by hand, so
 * minutes pass without any waiting and each title can be worked out exactly.
 */
#include "account/CheckCodeReply.h"
#include "account/PasswordRule.h"
#include "account/SendButton.h"

#include <gtest/gtest.h>

TEST(PasswordRuleTest, WholeTextOfPermittedCharacters)
{
    // Lengths from 6 to 18 pass. The rows refused for a character are all within that range, so
    // length cannot be the reason: five letters and an emoji make seven UTF-16 units, and five
    // letters with a lone surrogate make six. The eight Chinese characters take 24 bytes in UTF-8,
    // which shows that bytes are not what is counted.
    const struct
    {
        const char *name;
        QString password;
        bool accepted;
    } cases[] = {
        {"six letters", QStringLiteral("abcdef"), true},
        {"eighteen", QString(18, QLatin1Char('a')), true},
        {"five is too short", QStringLiteral("abcde"), false},
        {"nineteen is too long", QString(19, QLatin1Char('a')), false},
        // A hyphen first in the class must not turn into a range.
        {"hyphen, colon, underscore", QStringLiteral("ab-c:d_e"), true},
        {"every permitted mark", QStringLiteral("-:.()!@#$%^&*+=;"), true},
        {"eight Chinese characters", QStringLiteral("我们的幼儿园很好"), true},
        {"a combining mark", QStringLiteral("abcde") + QChar(0x0301), true},
        {"blank", QStringLiteral("abc def"), false},
        {"comma", QStringLiteral("abc,def"), false},
        {"slash", QStringLiteral("abc/def"), false},
        {"double quote", QStringLiteral("abc\"def"), false},
        {"circled digit is not a decimal digit", QStringLiteral("abcde") + QChar(0x2460), false},
        {"emoji", QStringLiteral("abcde") + QString::fromUcs4(U"\U0001F600"), false},
        {"lone surrogate", QStringLiteral("abcde") + QChar(0xD83D), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasswordRule::matches(c.password), c.accepted);
    }
}

// Length is judged first, so a password with two faults gets the length problem. "12 45" has five
// characters and a blank and is TooShort; "123 456" has seven, so its blank is what gets reported.
TEST(PasswordRuleTest, CheckNamesTheLengthBeforeTheCharacters)
{
    using Problem = PasswordRule::Problem;
    const struct
    {
        QString password;
        Problem problem;
    } cases[] = {
        {QStringLiteral("12345"), Problem::TooShort},
        {QStringLiteral("12 45"), Problem::TooShort},
        {QStringLiteral("123456"), Problem::None},
        {QStringLiteral("123456789012345678"), Problem::None},
        {QStringLiteral("1234567890123456789"), Problem::TooLong},
        {QStringLiteral("12345 67890 12345 67890"), Problem::TooLong},
        {QStringLiteral("123 456"), Problem::Characters},
        {QStringLiteral("abc<de>"), Problem::Characters},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PasswordRule::check(c.password), c.problem) << c.password.toStdString();
}

TEST(PasswordRuleTest, HashIsLowerCaseMd5OfUtf8)
{
    // Digits have the same bytes in UTF-8 and Latin-1, so this row settles the algorithm and the
    // letter case but not the encoding. The Chinese row below does that.
    EXPECT_EQ(PasswordRule::hash(QStringLiteral("123456")), QStringLiteral("e14fcd72fc01736928c70c08a0328de5"));
    EXPECT_EQ(PasswordRule::hash(QStringLiteral("密码")), QStringLiteral("a827ee2c010a61c2c42047626973e60a"))
        << "UTF-8 bytes, not UTF-16";
}

TEST(CheckCodeReplyTest, SendCodeOutcomesPerScreen)
{
    using Screen = CheckCodeReply::Screen;
    using Style = CheckCodeReply::Style;
    // The same status can read differently on each screen: -21 names the daily limit in recovery,
    // but gives the general failure text in registration. Status 77 stands for any value without a
    // text of its own and shows the fallback. Among these replies only status 1 keeps the
    // countdown running.
    const struct
    {
        Screen screen;
        qint64 status;
        const char *message;
        Style style;
        bool keeps;
    } cases[] = {
        {Screen::NewDeviceOrRecovery, 1, "成功", Style::SuccessHud, true},
        {Screen::NewDeviceOrRecovery, -20, "发送短信错误", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, -21, "短信下发超过当日发送限制", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, -22, "短信通道余额不足", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, -23, "短信下发超过限制次数", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, -3, "用户已存在", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, -2, "用户不存在", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, -10, "获取验证码失败，请重试!", Style::ErrorHud, false},
        {Screen::NewDeviceOrRecovery, 77, "获取验证码失败，请重试!", Style::ErrorHud, false},
        {Screen::Registration, 1, "已发送成功", Style::Toast, true},
        {Screen::Registration, -21, "发送失败，请重试!", Style::Toast, false},
        {Screen::Registration, -3, "用户已存在", Style::Toast, false},
        {Screen::Registration, -2, "用户不存在", Style::Toast, false},
        {Screen::Registration, -10, "请输入正确的手机号码!", Style::Toast, false},
        {Screen::Registration, 77, "发送失败，请重试!", Style::Toast, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.screen) << " status " << c.status);
        // With no request error passed in, the status alone decides the outcome.
        const auto outcome = CheckCodeReply::sendCodeOutcome(c.screen, std::nullopt, c.status);
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
        EXPECT_EQ(outcome.style, c.style);
        EXPECT_EQ(outcome.keepsCountdown, c.keeps);
    }
    // A failed request: only registration keeps counting.
    const platform::Error error{QStringLiteral("网络错误,请检查是否连接网络"), 100, {}};
    // An error takes precedence over the status. Its domain is the text to show, and it appears as
    // a toast even on this screen, where replies use the success and error HUDs.
    const auto recovery = CheckCodeReply::sendCodeOutcome(Screen::NewDeviceOrRecovery, error, 0);
    EXPECT_EQ(recovery.message, error.domain);
    EXPECT_EQ(recovery.style, Style::Toast);
    EXPECT_FALSE(recovery.keepsCountdown);
    // Registration treats the two failures differently: a request that failed leaves the countdown
    // running, while a refusal such as -21 ends it.
    EXPECT_TRUE(CheckCodeReply::sendCodeOutcome(Screen::Registration, error, 0).keepsCountdown);
}

TEST(CheckCodeReplyTest, DeviceTravelsOnlyWithTheNewDeviceCheck)
{
    const auto plain = CheckCodeReply::verifyForm(QStringLiteral("13800000001"), QStringLiteral("123456"));
    // The whole key list is compared, so a device key slipping into the plain form would fail
    // here.
    EXPECT_EQ(plain.keys(), (QStringList{QStringLiteral("checkCode"), QStringLiteral("userName")}));
    const auto device = CheckCodeReply::verifyForm(QStringLiteral("13800000001"), QStringLiteral("123456"),
                                                   QStringLiteral("uuid"));
    // Passing a device id adds two fields, the id itself and a device type, which is sent as text
    // rather than as a number.
    EXPECT_EQ(device.value(QStringLiteral("identifyCode")).toString(), QStringLiteral("uuid"));
    EXPECT_EQ(device.value(QStringLiteral("deviceType")).toString(), QStringLiteral("1"));
}

TEST(SendButtonTest, FollowsTheClockNotTheTicks)
{
    qint64 now = 1'000'000;
    SendButton button;
    button.setText(QStringLiteral("获取验证码"));
    // The clock counts milliseconds and has to be in place before the start, because elapsed time
    // is measured from its reading at that moment.
    button.setClock([&now] { return now; });
    button.didChange([](SendButton *, int seconds) { return QStringLiteral("剩余%1秒").arg(seconds); });
    // startWithSecond() leaves enabling to its caller: the test disables the button itself, and
    // this block has to enable it again. The returned string becomes the title.
    button.didFinished([](SendButton *b, int) {
        b->setEnabled(true);
        return QStringLiteral("获取验证码");
    });
    button.setEnabled(false);
    button.startWithSecond(120);
    EXPECT_EQ(button.text(), QStringLiteral("获取验证码")) << "no title before the first tick";

    // Thirty seconds away with no ticks at all: the first tick after shows the clock's count.
    now += 30'400;
    // Stands in for a timer tick. Whole elapsed seconds are subtracted: 30.4 s counts as 30, and
    // 120 - 30 gives 90.
    button.timerStart();
    EXPECT_EQ(button.text(), QStringLiteral("剩余90秒"));
    now += 600;
    // Now 31.0 s have passed, so the title drops to 89 although the last tick was only 0.6 s ago.
    button.timerStart();
    EXPECT_EQ(button.text(), QStringLiteral("剩余89秒"));

    now += 89'000;
    button.timerStart();
    EXPECT_EQ(button.text(), QStringLiteral("剩余0秒"));
    // At exactly 120 s the title shows 0 and the count is still on. It ends with the tick at 121
    // s, so the zero stays visible for a second.
    EXPECT_TRUE(button.isCounting());
    now += 1'000;
    button.timerStart();
    EXPECT_FALSE(button.isCounting());
    EXPECT_EQ(button.text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button.isEnabled());
    // The length given at the start is kept, not counted down to zero.
    EXPECT_EQ(button.second(), 120);
}

TEST(SendButtonTest, CountdownDisablesUntilItEnds)
{
    qint64 now = 0;
    SendButton button;
    button.setText(QStringLiteral("发送验证码"));
    button.setClock([&now] { return now; });
    // Unlike startWithSecond(), this call disables the button and supplies the wording itself, so
    // no blocks are needed. The second argument is the title to return to.
    button.startCountdown(60, QStringLiteral("发送验证码"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.isCounting());
    now = 5'000;
    button.timerStart();
    // 60 - 5 leaves 55.
    EXPECT_EQ(button.text(), QStringLiteral("剩余55秒"));
    EXPECT_FALSE(button.isEnabled());

    // A failed send stops it early: usable again, with its first title.
    button.stop();
    EXPECT_FALSE(button.isCounting());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.text(), QStringLiteral("发送验证码"));
}

TEST(SendButtonTest, StopBeforeAnyStartChangesNothing)
{
    SendButton button;
    button.setText(QStringLiteral("发送验证码"));
    button.didFinished([](SendButton *, int) { return QStringLiteral("changed"); });
    // Nothing is counting, so the finish block must not run; otherwise the title would become
    // "changed".
    button.stop();
    EXPECT_EQ(button.text(), QStringLiteral("发送验证码"));
    // Without blocks the titles are the button's own.
    SendButton plain;
    qint64 now = 0;
    plain.setClock([&now] { return now; });
    // With no blocks set, a tick shows the bare count, here 5 - 2 = 3.
    plain.startWithSecond(5);
    now = 2000;
    plain.timerStart();
    EXPECT_EQ(plain.text(), QStringLiteral("3秒"));
    // Here a count is running, so the same call does finish it and puts up the built-in closing
    // title.
    plain.stop();
    EXPECT_EQ(plain.text(), QStringLiteral("重新获取"));
}
