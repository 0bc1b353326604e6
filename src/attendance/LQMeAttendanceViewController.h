/*
 * Declares a table screen that puts its whole content into the table's header view instead of
 * rows. The widgets are created once when the view loads, and later replies only change their
 * texts, frames and visibility. Three section heights decide the layout, two of them set by the
 * record reply and one constant.
 */
#pragma once

#include "attendance/AttendanceTableScreen.h"

class QLabel;
class QPushButton;
namespace platform {
class ImageView;
}

// The signed-in teacher's own attendance ("我的考勤"): the latest record, the
// month rate and the latest leave request with the "我要请假" button.
class LQMeAttendanceViewController final : public AttendanceTableScreen
{
    Q_OBJECT

public:
    static inline const QString kRecordAction = QStringLiteral("schoolRecord_findAttendanceByTeacherId.action");
    static inline const QString kRateAction = QStringLiteral("schoolRecord_findAttendanceRateByTeacherId.action");
    // Code that changes leave data can post this name to make an open screen load its record and
    // rate again.
    static inline const QString kCheckVacationNotification = QStringLiteral("CheckVacationNotification");

    LQMeAttendanceViewController();
    ~LQMeAttendanceViewController() override;

    [[nodiscard]] double checkHeight() const { return m_checkHeight; }
    [[nodiscard]] double vacationHeight() const { return m_vacationHeight; }
    // The widget getters return null until viewDidLoad has built the views; the pointers stay
    // owned by the screen's widget tree.
    [[nodiscard]] QLabel *titleL() const { return m_titleL; }
    [[nodiscard]] QLabel *cornerL() const { return m_cornerL; }
    [[nodiscard]] QLabel *percentL() const { return m_percentL; }
    [[nodiscard]] QLabel *statsL() const { return m_statsL; }
    [[nodiscard]] QLabel *custodianL() const { return m_custodianL; }
    [[nodiscard]] QLabel *reasonL() const { return m_reasonL; }
    [[nodiscard]] QPushButton *pleaseBtn() const { return m_pleaseBtn; }
    [[nodiscard]] QWidget *headerView() const { return m_header; }

    // Handlers of the section arrows and the leave button, public so they can also be called
    // directly.
    void checkBtnClick();
    void statiscsBtnClick();
    void vacationBtnClick();
    void pleaseBtnCLick();

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    QWidget *sectionView(const QString &title, int titleWidth, QLabel **titleLabel, std::function<void()> action);
    void loadData();
    void recordReplied(qint64 status, const QJsonObject &reply);
    void recordFailed(const platform::Error &error);
    // Has to run after any change to the heights below, which have no effect on their own.
    void layoutPass();

    // 0 hides the attendance section.
    double m_checkHeight = 0;
    // 41 down to the content, 180 for the rate area and a gap of 4.
    const double m_statiscsHeight = 225;
    // 0 only until the record request ends, then 121 without a leave request or the reason height
    // plus 188 with one.
    double m_vacationHeight = 0;
    // Height of the wrapped reason text, 0 when no request is shown.
    double m_vacaContentHeight = 0;
    QString m_machineType;
    QString m_rate;

    QWidget *m_header = nullptr;
    QWidget *m_checkInfoView = nullptr;
    QWidget *m_statiscsInfoView = nullptr;
    QWidget *m_vacationInfoView = nullptr;
    QLabel *m_titleL = nullptr;
    // Holds the photo view and the roll-call view on top of each other.
    QWidget *m_checkView = nullptr;
    QWidget *m_physicsView = nullptr;
    platform::ImageView *m_physicsImg = nullptr;
    QLabel *m_physicsTimeL = nullptr;
    QWidget *m_electronView = nullptr;
    platform::ImageView *m_inputImg = nullptr;
    QLabel *m_inputNameL = nullptr;
    QLabel *m_inputTimeL = nullptr;
    QLabel *m_inputStatusL = nullptr;
    QLabel *m_cornerL = nullptr;
    QLabel *m_percentL = nullptr;
    QWidget *m_vacationVw = nullptr;
    QLabel *m_timeAreaL = nullptr;
    QLabel *m_reasonL = nullptr;
    QLabel *m_statsL = nullptr;
    QLabel *m_custodianL = nullptr;
    QWidget *m_vacationFoot = nullptr;
    QPushButton *m_pleaseBtn = nullptr;
};
