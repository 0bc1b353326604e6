/*
 * Declares the last registration screen for directors. The caller constructs it, hands over the
 * earlier answers through the setters and then puts it on screen; the fields and the label are
 * created in viewDidLoad, so their accessors return null before that. doneClick gathers everything
 * through registerForm and opens the result dialog once the request has succeeded.
 */
#pragma once

#include "ui/CommonViewController.h"


class QLabel;
class QLineEdit;

// Registration, step 4 (directors): the school's back-office account, then
// the registration itself and a dialog that repeats the account.
class LQNewRegisterFourViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kNoAccount = QStringLiteral("请输入账号");
    static inline const QString kShortPassword = QStringLiteral("请设置密码(至少6位)");
    static inline const QString kAccountTaken = QStringLiteral("运营账号已经存在");
    // viewDidLoad colours characters 8 to 22 of this text red by position, so a new wording must
    // keep the highlighted phrase there or move the cut points as well.
    static inline const QString kInfoText =
        QStringLiteral("请您牢记此账号：幼儿园运营管理后台的管理员账号，用于管理教师、班级与摄像头，请妥善保管密码。");
    // Shown, never contacted: where directors manage their school.
    static inline const QString kBackOfficeSite = QStringLiteral("ops.orbitcampus.cn");
    static inline const QString kHotline = QStringLiteral("400-800-6600");

    explicit LQNewRegisterFourViewController(QWidget *parent = nullptr);

    void setPhone(const QString &phone) { m_phone = phone; }
    // Expects the password already hashed, as registerForm sends it unchanged.
    void setPsd(const QString &psd) { m_psd = psd; }
    void setRoleType(const QString &roleType) { m_roleType = roleType; }
    void setName(const QString &name) { m_name = name; }
    void setSchool(const QString &school) { m_school = school; }
    void setAddress(const QString &address) { m_address = address; }
    [[nodiscard]] QString address() const { return m_address; }

    [[nodiscard]] QLineEdit *userTextField() const { return m_userTextField; }
    [[nodiscard]] QLineEdit *bpsdTextField() const { return m_bpsdTextField; }
    [[nodiscard]] QLabel *infoLabel() const { return m_infoLabel; }
    // The result dialog while it is shown.
    [[nodiscard]] QWidget *coverView() const { return m_coverView; }
    [[nodiscard]] QWidget *noteView() const { return m_noteView; }

    // The registration form; without an area there is no "addressName".
    [[nodiscard]] QVariantMap registerForm() const;
    void doneClick();
    void showResultDialog(const QString &account, const QString &password);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();

    QString m_phone;
    QString m_psd;
    QString m_roleType;
    QString m_name;
    QString m_school;
    // A null string leaves the area out of the form; an empty but non-null one would still be
    // sent.
    QString m_address;
    QLineEdit *m_userTextField = nullptr;
    QLineEdit *m_bpsdTextField = nullptr;
    QLabel *m_infoLabel = nullptr;
    // Child of the host window, with m_noteView inside it, so the destroyed signal of this screen
    // is connected to its deletion.
    QWidget *m_coverView = nullptr;
    QWidget *m_noteView = nullptr;
};
