#pragma once

#include "account/LQLoginWithCheckCodeVC.h"
#include "platform/foundation/Error.h"
#include "ui/CommonViewController.h"

#include <QJsonObject>

class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in screen: phone number and password, the login exchange and the
// steps that follow a successful sign-in. The window's root whenever nobody
// is signed in.
class LQNewLoginViewController final : public CommonViewController, public LQLoginWithCheckCodeVCDelegate
{
    Q_OBJECT

public:
    static inline const QString kEmptyInput = QStringLiteral("手机号码和密码不能为空.");
    static inline const QString kBadPhone = QStringLiteral("手机号码格式不正确.");
    static inline const QString kLoggingIn = QStringLiteral("正在登录...");
    static inline const QString kLoggedIn = QStringLiteral("登陆成功");
    static inline const QString kVideoServerDown = QStringLiteral("视频服务器正在维护");
    static inline const QString kVideoAlertTitle = QStringLiteral("详细分析");
    static inline const QString kUserLoginNotification = QStringLiteral("user.login.notif");
    static inline const QString kNoClassId = QStringLiteral("-111");
    static inline const QString kPasswordKeptInFile = QStringLiteral("系统钥匙串暂不可用，密码已保存在本机私有文件中");
    static inline const QString kPasswordNotKept = QStringLiteral("密码未能保存，下次登录需要重新输入");
    static constexpr int kVideoLoginDelayMs = 500;

    explicit LQNewLoginViewController(QWidget *parent = nullptr);
    ~LQNewLoginViewController() override;

    [[nodiscard]] QLineEdit *phoneTextField() const { return m_phoneTextField; }
    [[nodiscard]] QLineEdit *pasTextField() const { return m_pasTextField; }
    [[nodiscard]] QPushButton *loginBtn() const { return m_loginBtn; }
    [[nodiscard]] QPushButton *forgetBtn() const { return m_forgetBtn; }
    [[nodiscard]] QPushButton *registerBtn() const { return m_registerBtn; }
    [[nodiscard]] QJsonObject loginResultInfo() const { return m_loginResultInfo; }

    void loginBtnClick();
    void loginSuccessWithInfo(const QJsonObject &info);
    void forgetBtnClick();
    void registerBtnClick();

    // The steps after a successful sign-in. They outlive this screen, which
    // leaves the window at once: each keeps what it needs.
    // All of them, for `phone` and `password` answered with `info`; the
    // progress HUD on `progressView` (if any) goes. The shell's sign-in runs
    // these too.
    static void completeLogin(const QString &phone, const QString &password, const QJsonObject &info,
                              QWidget *progressView);
    // The credentials the automatic login and the silent re-login send: the
    // login name in the defaults, the password in the keychain only.
    static void storeCredentials(const QString &phone, const QString &password);
    // After a change or reset of `phone`'s password: the stored one follows.
    static void replaceStoredPassword(const QString &phone, const QString &password);
    static void saveUserinfo(const QString &phone, const QString &password);
    static void saveClassInfo();
    static void saveAddressinfo();
    static void saveLaunchInfo();
    static void loadHttpRepiceTypeDataWithSchoolId(const QString &schoolId);
    static void loginVideoServicer();
    static void loginEducateServicer(const QString &phone, const QString &password);

    void checkLoginViewController(LQLoginWithCheckCodeVC *controller, bool checkSuccess) override;
    void cancleCheckLogin() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void handleReply(qint64 status, const QJsonObject &reply, const std::optional<platform::Error> &error,
                     const QString &phone);
    void layoutViews();

    QLabel *m_logoImgView = nullptr;
    QWidget *m_inputContentView = nullptr;
    QLineEdit *m_phoneTextField = nullptr;
    QLineEdit *m_pasTextField = nullptr;
    QPushButton *m_loginBtn = nullptr;
    QPushButton *m_forgetBtn = nullptr;
    QPushButton *m_registerBtn = nullptr;
    QJsonObject m_loginResultInfo;
    // What the pending or kept reply was sent with.
    QString m_sentPhone;
    QString m_sentPassword;
};
