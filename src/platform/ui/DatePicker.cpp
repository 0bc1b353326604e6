/*
 * Picks a date and time with three wheels whose row numbers are the value: days counted from
 * m_firstDay, the hour and the minute. Values set by code go from m_dateTime to the wheels, and
 * turns by the user go back through wheelTurned(). m_filling separates the two directions.
 */
#include "platform/ui/DatePicker.h"

#include "platform/ui/PickerWheel.h"

#include <QLocale>

namespace platform {

namespace {

// Days a year either way of the date shown; a date outside them recentres
// the wheel.
constexpr int kDaysAround = 366;

QDateTime toTheMinute(const QDateTime &dateTime)
{
    // Drops the seconds, so 10:42:37 becomes 10:42:00 and comparisons see only what the wheels can
    // show.
    return QDateTime(dateTime.date(), QTime(dateTime.time().hour(), dateTime.time().minute()));
}

} // namespace

DatePicker::DatePicker(const QDateTime &dateTime, QWidget *parent)
    : QWidget(parent)
    , m_day(new PickerWheel(this))
    , m_hour(new PickerWheel(this))
    , m_minute(new PickerWheel(this))
    , m_dateTime(toTheMinute(dateTime))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: white;"));
    for (int hour = 0; hour < 24; ++hour)
        m_hour->addItem(QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
    for (int minute = 0; minute < 60; ++minute)
        m_minute->addItem(QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0')));
    // Days come first: fillDays() sets m_firstDay, from which showOnWheels() works out the day's
    // row.
    fillDays(m_dateTime.date());
    showOnWheels();
    for (auto *wheel : {m_day, m_hour, m_minute})
        connect(wheel, &QListWidget::currentRowChanged, this, [this] { wheelTurned(); });
}

void DatePicker::setDateTime(const QDateTime &dateTime)
{
    const QDateTime shown = toTheMinute(dateTime);
    if (!shown.isValid() || shown == m_dateTime)
        return;
    m_dateTime = shown;
    const qint64 row = m_firstDay.daysTo(shown.date());
    // Valid rows run from 0 to 732 with the middle day at 366; a date 400 days after the middle
    // would be row 766, so the list is rebuilt around it.
    if (row < 0 || row > 2 * kDaysAround)
        fillDays(shown.date());
    showOnWheels();
    emit dateTimeChanged(m_dateTime);
}

void DatePicker::fillDays(const QDate &middle)
{
    m_filling = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    m_day->clear();
    m_firstDay = middle.addDays(-kDaysAround);
    for (int i = 0; i <= 2 * kDaysAround; ++i)
        m_day->addItem(chinese.toString(m_firstDay.addDays(i), QStringLiteral("M月d日 ddd")));
    m_filling = false;
}

void DatePicker::showOnWheels()
{
    // The wheels move one after another. Unguarded, the day's signal would pair the new day with
    // the old hour and overwrite m_dateTime before the hour is read from it.
    m_filling = true;
    m_day->selectRow(int(m_firstDay.daysTo(m_dateTime.date())));
    m_hour->selectRow(m_dateTime.time().hour());
    m_minute->selectRow(m_dateTime.time().minute());
    m_filling = false;
}

void DatePicker::wheelTurned()
{
    // A wheel without a current row reports -1, which is no hour, minute or day offset.
    if (m_filling || m_day->currentRow() < 0 || m_hour->currentRow() < 0 || m_minute->currentRow() < 0)
        return;
    const QDateTime chosen(m_firstDay.addDays(m_day->currentRow()), QTime(m_hour->currentRow(), m_minute->currentRow()));
    if (chosen == m_dateTime)
        return;
    m_dateTime = chosen;
    emit dateTimeChanged(m_dateTime);
}

void DatePicker::resizeEvent(QResizeEvent *)
{
    const int dayWidth = width() / 2;
    const int hourWidth = (width() - dayWidth) / 2;
    m_day->setGeometry(0, 0, dayWidth, height());
    m_hour->setGeometry(dayWidth, 0, hourWidth, height());
    // The last wheel takes the rounding remainder: a width of 101 splits into 50, 25 and 26.
    m_minute->setGeometry(dayWidth + hourWidth, 0, width() - dayWidth - hourWidth, height());
    showOnWheels();
}

} // namespace platform
