/*
 * Declares the registration form that comes after the phone check: four text fields and a
 * three-wheel area picker over nested JSON. The phone-code screen creates it and sets role and
 * phone before pushing it, so both are plain stored strings here. The area list goes in through
 * setProvince, and wheel moves arrive as a row plus a wheel number.
 */
#pragma once

#include "account/SearchData.h"
#include "ui/CommonViewController.h"

#include <QJsonArray>

// Forward declarations are enough here because the class holds these widgets only through
// pointers.
class QLineEdit;
class QListWidget;

// Registration, step 3: name, password, kindergarten and its area. A teacher
// registers here; a director goes on to the back-office account.
class LQNewRegisterThreeViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kRegisterAction = QStringLiteral("user_register.action");
    static inline const QString kNoName = QStringLiteral("请输入真实姓名");
    static inline const QString kBadLength = QStringLiteral("密码长度为6-18位");
    static inline const QString kSpecialCharacters = QStringLiteral("请不要输入特殊字符");
    static inline const QString kNoSchool = QStringLiteral("请输入幼儿园名称");
    static inline const QString kNoArea = QStringLiteral("请输入地区信息");
    static inline const QString kRegistered = QStringLiteral("注册成功");
    static inline const QString kFailed = QStringLiteral("注册失败，请重试");
    static constexpr int kRootDelayMs = 500;

    explicit LQNewRegisterThreeViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString roleType() const { return m_roleType; }
    void setRoleType(const QString &roleType) { m_roleType = roleType; }
    [[nodiscard]] QString phone() const { return m_phone; }
    void setPhone(const QString &phone) { m_phone = phone; }

    // The widget pointers start as null, so a caller must not use them before the screen has built
    // its views.
    [[nodiscard]] QLineEdit *nameTextField() const { return m_nameTextField; }
    [[nodiscard]] QLineEdit *psdTextField() const { return m_psdTextField; }
    [[nodiscard]] QLineEdit *schoolTextField() const { return m_schoolTextField; }
    [[nodiscard]] QLineEdit *addressTextField() const { return m_addressTextField; }
    [[nodiscard]] QWidget *pickerView() const { return m_pickerView; }
    [[nodiscard]] QString addressInfo() const { return m_addressInfo; }
    // Hands out a reference into this screen; copy it if the value must outlive the screen or stay
    // as it is now.
    [[nodiscard]] const SearchData &locate() const { return m_locate; }

    // The area list's structure: provinces with "state" and "cities", cities
    // with "city" and "areas" (district names, possibly none).
    void setProvince(const QJsonArray &province);
    // Static, so the list can be read without creating a screen.
    [[nodiscard]] static QJsonArray loadAreaList();

    // A wheel (0 province, 1 city, 2 district) moved to `row`.
    void pickerViewDidSelectRow(int row, int component);
    void rightItemClick();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    // Qt calls this only for objects on which the screen was installed as event filter; returning
    // true ends the delivery of that event.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutViews();
    void reloadWheel(int component);
    void sendTeacherRegistration();

    QString m_roleType;
    QString m_phone;
    QString m_addressInfo;
    QString m_psd;
    SearchData m_locate;
    QJsonArray m_province;
    QJsonArray m_cities;
    QJsonArray m_areas;
    QWidget *m_header = nullptr;
    QLineEdit *m_nameTextField = nullptr;
    QLineEdit *m_psdTextField = nullptr;
    QLineEdit *m_schoolTextField = nullptr;
    QLineEdit *m_addressTextField = nullptr;
    QWidget *m_pickerView = nullptr;
    QList<QListWidget *> m_wheels;
    bool m_reloading = false;
};
