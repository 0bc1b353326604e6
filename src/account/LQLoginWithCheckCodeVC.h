#pragma once

#include "ui/CommonViewController.h"

#include <QDateTime>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QTimer;
class LQLoginWithCheckCodeVC;

// What the new-device check tells the sign-in screen.
class LQLoginWithCheckCodeVCDelegate
{
public:
    virtual ~LQLoginWithCheckCodeVCDelegate() = default;
    // The code was accepted; `checkSuccess` is always true.
    virtual void checkLoginViewController(LQLoginWithCheckCodeVC *controller, bool checkSuccess) = 0;
    // The user left without verifying.
    virtual void cancleCheckLogin() = 0;
};

// Confirms a new device with an SMS code: shown modally inside its own
// navigation controller when the sign-in answers -410.
class LQLoginWithCheckCodeVC final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("验证登录");
    static inline const QString kSendTitle = QStringLiteral("发送验证码");
    static inline const QString kDoneTitle = QStringLiteral("完 成");
    static inline const QString kEmptyCode = QStringLiteral("请正确输入验证码");
    static inline const QString kTooFast = QStringLiteral("您点的太快了，请稍等...");
    static inline const QString kVerifying = QStringLiteral("正在验证...");
    static inline const QString kNote = QStringLiteral("此账号已绑定其他设备，若继续操作，请进行验证登录。");

    explicit LQLoginWithCheckCodeVC(QWidget *parent = nullptr);
    ~LQLoginWithCheckCodeVC() override;

    [[nodiscard]] QString userName() const { return m_userName; }
    void setUserName(const QString &userName);
    // Not owned; forgotten when it is a QObject that goes away.
    void setDelegate(LQLoginWithCheckCodeVCDelegate *delegate);

    [[nodiscard]] QLineEdit *userNameField() const { return m_userNameField; }
    [[nodiscard]] QLineEdit *checkCodeField() const { return m_checkCodeField; }
    [[nodiscard]] QPushButton *checkCodeButton() const { return m_checkCodeButton; }
    [[nodiscard]] QPushButton *doneButton() const { return m_doneButton; }

    void checkCodeButtonaAction();
    void doneButtonAction();
    void textValueChangeAction();
    void goBack() override;
    void timerAction();
    void setCheckCodeButtonEnable(bool enable);
    void setDonebuttonEnable(bool enable);
    void stopTimer();
    void dismissSelf();

    // Tests move time on by hand.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] LQLoginWithCheckCodeVCDelegate *delegate() const;
    [[nodiscard]] QDateTime now() const;
    void layoutViews();

    QString m_userName;
    LQLoginWithCheckCodeVCDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QLineEdit *m_userNameField = nullptr;
    QLineEdit *m_checkCodeField = nullptr;
    QPushButton *m_checkCodeButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    QWidget *m_noteLabel = nullptr;
    QTimer *m_timer = nullptr;
    std::function<QDateTime()> m_clock;
    QDateTime m_lastCheckCodeTime;
    qint64 m_timeInterval = 60;
    int m_isLoading = 0;
};
