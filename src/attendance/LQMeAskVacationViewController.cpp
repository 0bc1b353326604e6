/*
 * Builds the teacher's leave form, checks it and sends it. viewDidLoad creates the fields and the
 * type wheel, while each date picker is made on first use. The pickers write their choice as text
 * into read-only fields, and that text is what handBtnClick checks and sendForm posts. A reply
 * with status 1 sends a notification and leaves the screen; another status shows a message and
 * keeps the form open.
 */
#include "attendance/LQMeAskVacationViewController.h"

#include "attendance/AttendanceLook.h"
#include "attendance/LQMeAttendanceViewController.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/InputView.h"
#include "platform/ui/PickerWheel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "ui/TextPlaceholder.h"
#include "util/DateClock.h"
#include "util/NSDateUtils.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

// Stops at the minute because handBtnClick appends the seconds itself; a change here has to be
// matched there.
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");

} // namespace

LQMeAskVacationViewController::LQMeAskVacationViewController()
{
    setPageName(QStringLiteral("我要请假"));
}

// Wheel rows are indexes into this list, and the chosen text itself is sent as the type.
QStringList LQMeAskVacationViewController::typeArray()
{
    return {QStringLiteral("事假"), QStringLiteral("病假"), QStringLiteral("调休"), QStringLiteral("婚假"),
            QStringLiteral("产假"), QStringLiteral("年假"), QStringLiteral("其它")};
}

// The sign is the reverse of the usual compare functions: 09:00 against 10:00 on the same day
// gives 1.
int LQMeAskVacationViewController::compareDate(const QString &first, const QString &second)
{
    const auto a = NSDateUtils::dateFromString(first);
    const auto b = NSDateUtils::dateFromString(second);
    if (a < b)
        return 1;
    return a == b ? 0 : -1;
}

// Adds one 40 px strip to the form and returns its edit field. The form owns the strip and the
// strip owns the field, so callers must not delete it.
QLineEdit *LQMeAskVacationViewController::row(QWidget *form, int y, const QString &caption, const QString &placeholder)
{
    const int w = int(AttendanceLook::screenWidth());
    auto *line = new QWidget(form);
    line->setGeometry(10, y, w - 20, 40);
    line->setStyleSheet(QStringLiteral("background:white;"));
    auto *title = AttendanceLook::plainLabel(line, 14, Qt::darkGray);
    title->setGeometry(10, 0, 120, 40);
    title->setText(caption);
    auto *field = new QLineEdit(line);
    // The field ends at w - 30 inside a strip w - 20 wide, which leaves a 10 px margin on the
    // right.
    field->setGeometry(130, 0, w - 160, 40);
    field->setFont(AttendanceLook::font(14));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    return field;
}

void LQMeAskVacationViewController::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setTitleMessage(QStringLiteral("请假"));
    m_doneBtn = new QPushButton(QStringLiteral("完成"));
    m_doneBtn->setFlat(true);
    m_doneBtn->setStyleSheet(QStringLiteral("color:white; font-size:16px;"));
    m_doneBtn->adjustSize();
    connect(m_doneBtn, &QPushButton::clicked, this, [this] { handBtnClick(); });
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(m_doneBtn, this));

    const int w = int(AttendanceLook::screenWidth());
    const int h = int(AttendanceLook::screenHeight());
    m_headView = new QWidget;
    m_headView->setGeometry(0, 0, w, h - 64);
    // The start and end strips are 2 px apart and read as a pair; the other gaps are 10 px.
    m_typeField = row(m_headView, 10, QStringLiteral("请假类型"), QStringLiteral("请输入请假类型"));
    m_startField = row(m_headView, 60, QStringLiteral("开始时间"), QStringLiteral("开始时间"));
    m_endField = row(m_headView, 102, QStringLiteral("结束时间"), QStringLiteral("结束时间"));
    m_areaField = row(m_headView, 152, QStringLiteral("请假天数"), QStringLiteral("请输入请假天数"));
    // The days field is not in this list, so it stays editable by keyboard.
    for (auto *picked : {m_typeField, m_startField, m_endField}) {
        picked->setReadOnly(true); // no keyboard: the picker is the input
        picked->installEventFilter(this);
    }
    m_textView = new QTextEdit(m_headView);
    // On a screen 375 wide this is 355 x 236.
    m_textView->setGeometry(10, 202, w - 20, int((w - 20) / 1.5));
    m_textView->setFont(AttendanceLook::font(14));
    m_textView->setAcceptRichText(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_noteLabel = AttendanceLook::plainLabel(m_textView, 15, Qt::lightGray);
    m_noteLabel->setGeometry(5, 5, w, 20);
    m_noteLabel->setText(QStringLiteral(" 事由"));
    m_noteLabel->setEnabled(false);
    // Without this the label would catch clicks meant for the text view beneath it.
    m_noteLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    TextPlaceholder::alignTextWith(m_textView, m_noteLabel);
    // The label acts as a placeholder: it shows only while the text is empty and returns when the
    // text is deleted.
    connect(m_textView, &QTextEdit::textChanged, this,
            [this] { m_noteLabel->setVisible(m_textView->toPlainText().isEmpty()); });
    tableView()->setTableHeaderView(m_headView);
    tableView()->setTableFooterView(new QWidget);
    tableView()->reloadData();

    m_pickerView = new platform::PickerWheel(this);
    m_pickerView->addItems(typeArray());
    platform::InputView::attach(m_typeField, m_pickerView);
    // Connected after the items are added, so only later row changes reach the field. The range
    // check matters because the signal reports -1 when no row is current.
    connect(m_pickerView, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < typeArray().size())
            m_typeField->setText(typeArray().at(row));
    });
}

// The picker starts at the current time of DateClock and is attached to the field as its input
// view.
platform::DatePicker *LQMeAskVacationViewController::makePicker(QLineEdit *field)
{
    auto *picker = new platform::DatePicker(DateClock::now(), this);
    platform::InputView::attach(field, picker);
    return picker;
}

// Made on the first call and kept, so coming back to the start field finds the time chosen before.
// The field must already exist.
platform::DatePicker *LQMeAskVacationViewController::datePicker()
{
    if (!m_datePicker) {
        m_datePicker = makePicker(m_startField);
        connect(m_datePicker, &platform::DatePicker::dateTimeChanged, this,
                [this](const QDateTime &value) { m_startField->setText(value.toString(kMinuteFormat)); });
    }
    return m_datePicker;
}

// The same arrangement as datePicker(), for the end field.
platform::DatePicker *LQMeAskVacationViewController::dateTimepicker()
{
    if (!m_dateTimepicker) {
        m_dateTimepicker = makePicker(m_endField);
        connect(m_dateTimepicker, &platform::DatePicker::dateTimeChanged, this,
                [this](const QDateTime &value) { m_endField->setText(value.toString(kMinuteFormat)); });
    }
    return m_dateTimepicker;
}

// Fills a field as soon as it gains focus. The pickers report only changes, so without this a user
// who accepts the time first shown would leave the field empty.
bool LQMeAskVacationViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Each picker stands in for its field's keyboard while the field is edited.
        if (watched == m_startField) {
            m_startField->setText(datePicker()->dateTime().toString(kMinuteFormat));
        } else if (watched == m_endField) {
            m_endField->setText(dateTimepicker()->dateTime().toString(kMinuteFormat));
        } else if (watched == m_typeField) {
            // Beginning to edit the type starts from the first type; a type
            // already chosen stays chosen. The wheel marks the one shown.
            const int chosen = typeArray().indexOf(m_typeField->text());
            // An empty field gives -1 and so row 0; "婚假" gives row 3.
            const int row = chosen < 0 ? 0 : chosen;
            m_typeField->setText(typeArray().at(row));
            // If this changes the current row, the wheel's handler writes the same text once more,
            // with no effect.
            m_pickerView->selectRow(row);
        }
    }
    // Passed on even when handled above, so the field still receives its focus event.
    return AttendanceTableScreen::eventFilter(watched, event);
}

// The picker of the field being edited goes with its focus.
void LQMeAskVacationViewController::endEditing()
{
    // focusWidget() is null when nothing on the screen has had focus.
    if (auto *focus = focusWidget())
        focus->clearFocus();
}

// Does no submitting: it re-enables the button one second after handBtnClick disabled it.
void LQMeAskVacationViewController::doneBtnClick()
{
    m_doneBtn->setEnabled(true);
}

// Checks run in a fixed order: all fields filled, start not before today, end after start. The
// first that fails shows its message and nothing is sent.
void LQMeAskVacationViewController::handBtnClick()
{
    // A disabled button emits no click, but this method is public and can also be called directly.
    if (!m_doneBtn->isEnabled())
        return;
    // Locks the button for one second whatever the checks decide, so a double tap sends one
    // request. With this as its context, the timer does not fire once the screen is gone.
    m_doneBtn->setEnabled(false);
    QTimer::singleShot(1000, this, [this] { doneBtnClick(); });
    if (m_startField->text().isEmpty() || m_textView->toPlainText().isEmpty() || m_endField->text().isEmpty()
        || m_typeField->text().isEmpty() || m_areaField->text().isEmpty()) {
        showMessageWithHUD(kIncomplete);
        endEditing();
        return;
    }
    // The leave covers its last minute in full: 08:00 to 09:00 is sent as 08:00:00 to 09:00:59.
    const auto start = QStringLiteral("%1:00").arg(m_startField->text());
    const auto end = QStringLiteral("%1:59").arg(m_endField->text());
    const auto today = QStringLiteral("%1 00:00:00").arg(NSDateUtils::stringYearMonthDayWithDate());
    // The limit is midnight today, not the present moment: a start earlier today passes, one from
    // yesterday does not.
    if (compareDate(today, start) == -1) {
        showMessageWithHUD(kStartPassed);
        return;
    }
    // Uses :00 for the end, not the :59 that is sent. Otherwise 10:00 to 10:00 would compare as
    // 10:00:00 before 10:00:59 and pass as a valid span.
    const auto order = compareDate(start, QStringLiteral("%1:00").arg(m_endField->text()));
    if (order == 0) {
        showMessageWithHUD(kSameTimes);
        return;
    }
    if (order == -1) {
        showMessageWithHUD(kEndBeforeStart);
        return;
    }
    sendForm(start, end);
    endEditing();
}

// Expects times that handBtnClick has checked and completed with seconds; the other values are
// read from the fields as they stand.
void LQMeAskVacationViewController::sendForm(const QString &start, const QString &end)
{
    const QVariantMap form{{QStringLiteral("startTime"), start},
                           {QStringLiteral("endTime"), end},
                           {QStringLiteral("reason"), m_textView->toPlainText()},
                           {QStringLiteral("type"), m_typeField->text()},
                           {QStringLiteral("days"), m_areaField->text()}};
    QPointer<LQMeAskVacationViewController> self(this);
    post(kAction, form, [self](qint64 status, const QJsonObject &) {
        if (status == 1) {
            self->showMessageWithHUD(kSent);
            platform::NotificationCenter::defaultCenter().post(LQMeAttendanceViewController::kCheckVacationNotification);
            // Comes last, so the message and the notification go out before the screen is left.
            self->goBack();
        } else if (status == -302) {
            self->showMessageWithHUD(kPendingOverlap);
        } else if (status == -301 || status == -303) {
            // Both codes lead to the same message.
            self->showMessageWithHUD(kAlreadyOnLeave);
        } else {
            self->showMessageWithHUD(kSendFailed);
        }
    });
}
