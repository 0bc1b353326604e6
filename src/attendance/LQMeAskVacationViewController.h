/*
 * Declares the teacher's leave form and the messages it can show. The field accessors return null
 * until viewDidLoad has run. The two date pickers are created on demand instead, and attach
 * themselves to fields that must exist by then.
 */
#pragma once

#include "attendance/AttendanceTableScreen.h"

#include <QStringList>

namespace platform {
class DatePicker;
class PickerWheel;
}
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The teacher's leave request form ("请假"): type, start, end, days and reason,
// checked here and sent with "完成".
class LQMeAskVacationViewController final : public AttendanceTableScreen
{
    Q_OBJECT

public:
    static inline const QString kAction = QStringLiteral("askForLeave_teacherAskForLeave.action");
    // Shown when any of the five inputs is empty.
    static inline const QString kIncomplete = QStringLiteral("请将请假信息填写完整!");
    static inline const QString kStartPassed = QStringLiteral("请假开始时间不能为已过去的时间！");
    static inline const QString kSameTimes = QStringLiteral("请假结束时间不能和请假开始时间相同！");
    static inline const QString kEndBeforeStart = QStringLiteral("请假结束时间不能在请假开始时间之前！");
    static inline const QString kSent = QStringLiteral("请假发送成功!");
    // For reply status -302.
    static inline const QString kPendingOverlap = QStringLiteral("该请假时段已写请假条，正等待审核!");
    // For reply status -301 or -303.
    static inline const QString kAlreadyOnLeave = QStringLiteral("你已在此时间请假，请勿重复请假");
    // For a status that is neither 1 nor one of the codes above.
    static inline const QString kSendFailed = QStringLiteral("发送失败，请稍后重试!");

    LQMeAskVacationViewController();

    [[nodiscard]] static QStringList typeArray();
    // 1 when `first` is earlier than `second`, 0 when equal, -1 when later ("yyyy-MM-dd HH:mm:ss").
    [[nodiscard]] static int compareDate(const QString &first, const QString &second);

    [[nodiscard]] QLineEdit *typeField() const { return m_typeField; }
    [[nodiscard]] QLineEdit *startField() const { return m_startField; }
    [[nodiscard]] QLineEdit *endField() const { return m_endField; }
    [[nodiscard]] QLineEdit *areaField() const { return m_areaField; }
    [[nodiscard]] QTextEdit *textView() const { return m_textView; }
    [[nodiscard]] QLabel *noteLabel() const { return m_noteLabel; }
    [[nodiscard]] QPushButton *doneBtn() const { return m_doneBtn; }
    // Picker of the start field; call it only after viewDidLoad.
    [[nodiscard]] platform::DatePicker *datePicker();
    // Picker of the end field, with the same condition.
    [[nodiscard]] platform::DatePicker *dateTimepicker();
    [[nodiscard]] platform::PickerWheel *pickerView() const { return m_pickerView; }

    // The button's click handler, which does nothing while the button is disabled.
    void handBtnClick();
    void doneBtnClick();

protected:
    void viewDidLoad() override;
    // Watches the type, start and end fields for gaining focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *row(QWidget *form, int y, const QString &caption, const QString &placeholder);
    platform::DatePicker *makePicker(QLineEdit *field);
    void endEditing();
    void sendForm(const QString &start, const QString &end);

    // Parent of the form's strips and text view, shown as the table's header.
    QWidget *m_headView = nullptr;
    QLineEdit *m_typeField = nullptr;
    // Start and end hold "yyyy-MM-dd HH:mm" text, without seconds.
    QLineEdit *m_startField = nullptr;
    QLineEdit *m_endField = nullptr;
    // Checked only for being non-empty; the text is sent as typed.
    QLineEdit *m_areaField = nullptr;
    QTextEdit *m_textView = nullptr;
    QLabel *m_noteLabel = nullptr;
    QPushButton *m_doneBtn = nullptr;
    // Both date pickers stay null until their accessor is first called, directly or through focus
    // on their field.
    platform::DatePicker *m_datePicker = nullptr;
    platform::DatePicker *m_dateTimepicker = nullptr;
    platform::PickerWheel *m_pickerView = nullptr;
};
