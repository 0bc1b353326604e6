#pragma once

#include <QDateTime>
#include <QWidget>

namespace platform {

class PickerWheel;

// The phone's date-and-time picker: wheels for the day, the hour and the
// minute, each turned and tapped on its own.
class DatePicker final : public QWidget
{
    Q_OBJECT

public:
    explicit DatePicker(const QDateTime &dateTime, QWidget *parent = nullptr);

    [[nodiscard]] QDateTime dateTime() const { return m_dateTime; }
    // Shows `dateTime` on the wheels (to the minute) and tells it if it changed.
    void setDateTime(const QDateTime &dateTime);

    [[nodiscard]] PickerWheel *dayWheel() const { return m_day; }
    [[nodiscard]] PickerWheel *hourWheel() const { return m_hour; }
    [[nodiscard]] PickerWheel *minuteWheel() const { return m_minute; }

signals:
    void dateTimeChanged(const QDateTime &dateTime);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillDays(const QDate &middle);
    void showOnWheels();
    void wheelTurned();

    PickerWheel *const m_day;
    PickerWheel *const m_hour;
    PickerWheel *const m_minute;
    QDate m_firstDay;
    QDateTime m_dateTime;
    bool m_filling = false;
};

} // namespace platform
