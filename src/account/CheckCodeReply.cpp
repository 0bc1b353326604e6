/*
 * Requests a check code or has one verified, then turns the reply into a message, a way to show it
 * and the caller's next step. requestCode leaves the choice to sendCodeOutcome, while verifyCode
 * decides in its own reply handler. Both hold the owner through a QPointer, so a reply that
 * arrives after the owner is destroyed shows nothing and runs no callback. Registration reports by
 * toast throughout; the other screens use the status HUD for the server's verdict and a toast for
 * request errors.
 */
#include "account/CheckCodeReply.h"

#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"

#include <QPointer>

namespace {

QString newDeviceMessage(qint64 status)
{
    switch (status) {
    case -20: return QStringLiteral("发送短信错误");
    case -21: return QStringLiteral("短信下发超过当日发送限制");
    case -22: return QStringLiteral("短信通道余额不足");
    case -23: return QStringLiteral("短信下发超过限制次数");
    case -3: return QStringLiteral("用户已存在");
    case -2: return QStringLiteral("用户不存在");
    // Any status without its own case, 0 included, ends in the general retry message.
    default: return QStringLiteral("获取验证码失败，请重试!");
    }
}

// Shares only -3 and -2 with the table above; -20 to -23 fall to the default here.
QString registrationMessage(qint64 status)
{
    switch (status) {
    case -3: return QStringLiteral("用户已存在");
    case -2: return QStringLiteral("用户不存在");
    case -10: return QStringLiteral("请输入正确的手机号码!");
    default: return QStringLiteral("发送失败，请重试!");
    }
}

} // namespace

CheckCodeReply::Outcome CheckCodeReply::sendCodeOutcome(Screen screen, const std::optional<platform::Error> &error,
                                                        qint64 status)
{
    const bool registration = screen == Screen::Registration;
    // A request error outranks the status, which may not come from a usable reply. The text shown
    // is the error's domain, and only registration lets its countdown run on.
    if (error)
        return {error->domain, Style::Toast, registration};
    if (status == 1) {
        if (registration)
            return {QStringLiteral("已发送成功"), Style::Toast, true};
        return {QStringLiteral("成功"), Style::SuccessHud, true};
    }
    // For example, status -3 gives the same text on both paths, as a toast for registration and in
    // the error HUD elsewhere; the countdown stops in both cases.
    if (registration)
        return {registrationMessage(status), Style::Toast, false};
    return {newDeviceMessage(status), Style::ErrorHud, false};
}

void CheckCodeReply::requestCode(QObject *owner, Screen screen, const QVariantMap &form, Toast toast,
                                 Step stopCountdown)
{
    QPointer<QObject> guard(owner);
    LQHttpDownload::download(
        kSendCodeAction, form,
        [guard, screen, toast = std::move(toast), stopCountdown = std::move(stopCountdown)](
            const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            // Tested before any callback runs, since those may refer to the owner.
            if (!guard)
                return;
            const auto outcome = sendCodeOutcome(screen, error, LQHttpDownload::statusOf(json));
            switch (outcome.style) {
            case Style::Toast: toast(outcome.message); break;
            case Style::SuccessHud: platform::StatusHUD::showSuccessWithStatus(outcome.message); break;
            case Style::ErrorHud: platform::StatusHUD::showErrorWithStatus(outcome.message); break;
            }
            // stopCountdown and toast are called without a test, so callers must supply both.
            if (!outcome.keepsCountdown)
                stopCountdown();
        });
}

void CheckCodeReply::verifyCode(QObject *owner, Screen screen, const QVariantMap &form, Toast toast, Step verified,
                                Step replied)
{
    QPointer<QObject> guard(owner);
    LQHttpDownload::download(
        kVerifyAction, form,
        [guard, screen, toast = std::move(toast), verified = std::move(verified), replied = std::move(replied)](
            const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!guard)
                return;
            // Optional, and run for errors and wrong codes as well as success, before the result
            // is looked at. `verified` runs only at the end, for status 1 without an error.
            if (replied)
                replied();
            if (error) {
                toast(error->domain);
                return;
            }
            if (LQHttpDownload::statusOf(json) != 1) {
                if (screen == Screen::Registration)
                    toast(kWrongCode);
                else
                    platform::StatusHUD::showErrorWithStatus(kWrongCode);
                return;
            }
            verified();
        });
}

QVariantMap CheckCodeReply::sendCodeForm(const QString &phone, const QString &type, const QString &roleType)
{
    return {{QStringLiteral("userName"), phone}, {QStringLiteral("type"), type}, {QStringLiteral("roleType"), roleType}};
}

QVariantMap CheckCodeReply::verifyForm(const QString &phone, const QString &code, const QString &identifyCode)
{
    QVariantMap form{{QStringLiteral("userName"), phone}, {QStringLiteral("checkCode"), code}};
    // Tests for null, not empty: a default QString leaves out both fields, while an empty but
    // non-null one still sends identifyCode together with deviceType.
    if (!identifyCode.isNull()) {
        form.insert(QStringLiteral("identifyCode"), identifyCode);
        form.insert(QStringLiteral("deviceType"), QStringLiteral("1"));
    }
    return form;
}
