/*
 * Declares the role choice that starts registration. The chosen role is kept as a string, is
 * changed by the two tap handlers, and travels to the next screen when the next button is clicked.
 * The role constants are public because the phone-code screen compares against them.
 */
#pragma once

#include "ui/CommonViewController.h"


class QLabel;
class QPushButton;

// Registration, step 1: the role, director ("3") or teacher ("4").
class LQNewRegisterViewController final : public CommonViewController
{
    Q_OBJECT

public:
    static inline const QString kDirectorRole = QStringLiteral("3");
    static inline const QString kTeacherRole = QStringLiteral("4");
    static inline const QString kChooseRole = QStringLiteral("请选择账号角色");

    explicit LQNewRegisterViewController(QWidget *parent = nullptr);

    [[nodiscard]] QString roleType() const { return m_roleType; }
    // Changes only the stored value; pictures and colours follow the taps, through showRole.
    void setRoleType(const QString &roleType) { m_roleType = roleType; }

    [[nodiscard]] QPushButton *laderImgView() const { return m_laderImgView; }
    [[nodiscard]] QPushButton *teacherImgView() const { return m_teacherImgView; }
    [[nodiscard]] QLabel *leaderLabel() const { return m_leaderLabel; }
    [[nodiscard]] QLabel *teacherLabel() const { return m_teacherLabel; }
    [[nodiscard]] QPushButton *nextBtn() const { return m_nextBtn; }

    void leaderTap();
    void teacherTap();
    void nextBtnClick();
    // Leaves registration for the login screen by way of LoginShell.
    void goBack() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();
    void showRole(bool director);

    // Empty means that no role has been chosen yet, and nextBtnClick tests for that.
    QString m_roleType;
    QPushButton *m_laderImgView = nullptr;
    QPushButton *m_teacherImgView = nullptr;
    QLabel *m_leaderLabel = nullptr;
    QLabel *m_teacherLabel = nullptr;
    QLabel *m_infoLabel = nullptr;
    QPushButton *m_nextBtn = nullptr;
};
