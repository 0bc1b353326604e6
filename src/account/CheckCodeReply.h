#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

// The SMS check-code exchange every screen that proves a phone number shares:
// the two forms and what each send-code reply shows.
class CheckCodeReply final
{
public:
    CheckCodeReply() = delete;

    static inline const QString kSendCodeAction = QStringLiteral("user_getUserCheckCode.action");
    static inline const QString kVerifyAction = QStringLiteral("user_isUserCheckCodeCorrect.action");
    static inline const QString kTypeRegistration = QStringLiteral("1");
    static inline const QString kTypeRecovery = QStringLiteral("2");
    static inline const QString kTypeNewDevice = QStringLiteral("3");
    static inline const QString kWrongCode = QStringLiteral("验证码错误");

    // The new-device and recovery screens answer in status HUDs; the
    // registration screen in toasts and keeps counting after a failed request.
    enum class Screen { NewDeviceOrRecovery, Registration };
    enum class Style { Toast, SuccessHud, ErrorHud };

    struct Outcome
    {
        QString message;
        Style style = Style::Toast;
        bool keepsCountdown = false;
    };

    [[nodiscard]] static Outcome sendCodeOutcome(Screen screen, const std::optional<platform::Error> &error,
                                                 qint64 status);

    using Toast = std::function<void(const QString &message)>;
    using Step = std::function<void()>;

    // Asks for a code with `form` and shows the reply the way `screen` does:
    // toasts through `toast`, status HUDs itself, and `stopCountdown` when the
    // reply ends the wait. Nothing runs once `owner` is gone.
    static void requestCode(QObject *owner, Screen screen, const QVariantMap &form, Toast toast, Step stopCountdown);
    // Checks the code with `form`: a failed request is toasted, a wrong code
    // shown the way `screen` does, and `verified` runs on a right one.
    // `replied` runs first on every reply. Nothing runs once `owner` is gone.
    static void verifyCode(QObject *owner, Screen screen, const QVariantMap &form, Toast toast, Step verified,
                           Step replied = {});

    [[nodiscard]] static QVariantMap sendCodeForm(const QString &phone, const QString &type, const QString &roleType);
    // With `identifyCode` (the new-device check) the device travels too.
    [[nodiscard]] static QVariantMap verifyForm(const QString &phone, const QString &code,
                                                const QString &identifyCode = {});
};
