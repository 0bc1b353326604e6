#pragma once

#include "attendance/LQCheckStatiscsModel.h"
#include "platform/ui/CollectionView.h"
#include "ui/CommonViewController.h"

#include <QDateTime>
#include <QPointer>

class QLabel;
class QPushButton;

// One person's month as a grid of days with a code each, stepped a month at
// a time; a tap opens what lies behind a day's code. The three calendars
// (own, a teacher's, a pupil's) differ in the table of `Variant`.
class MonthCalendarScreen : public CommonViewController,
                            public platform::CollectionViewDataSource,
                            public platform::CollectionViewDelegate
{
    Q_OBJECT

public:
    enum class Variant { Own, Teacher, Pupil };
    enum class DayLook { Today, Past, Future };

    [[nodiscard]] QDateTime today() const { return m_today; }
    [[nodiscard]] QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date);
    [[nodiscard]] QLabel *monthLabel() const { return m_monthLabel; }
    [[nodiscard]] QPushButton *previousBtn() const { return m_previousBtn; }
    [[nodiscard]] QPushButton *nextBtn() const { return m_nextBtn; }
    [[nodiscard]] platform::CollectionView *collectionView() const { return m_collectionView; }
    [[nodiscard]] const QList<LQCheckStatiscsModel> &schoolRecords() const { return m_schoolRecords; }

    // Calendar arithmetic on the date's wall time.
    [[nodiscard]] static int totaldaysInMonth(const QDateTime &date);
    [[nodiscard]] static int firstWeekdayInThisMonth(const QDateTime &date); // 0 Sunday ... 6 Saturday
    [[nodiscard]] static QDateTime lastMonth(const QDateTime &date);
    [[nodiscard]] static QDateTime nextMonth(const QDateTime &date);
    [[nodiscard]] static QString requestDate(const QDateTime &date); // last day of the month
    [[nodiscard]] static QString monthText(const QDateTime &date);

    // Whether item `i` may be tapped, and how its number is drawn.
    [[nodiscard]] bool isSelectable(int item) const;
    [[nodiscard]] DayLook lookOf(int item) const;
    [[nodiscard]] bool isCurrentMonth() const;

    void previousBtnClick();
    void nextBtnClick();
    void loadHttpDataWithAttendanceDate(const QString &attendanceDate);
    void didSelectItemAtIndexPath(platform::CollectionView *collectionView, const platform::IndexPath &indexPath) override;

protected:
    explicit MonthCalendarScreen(Variant variant);
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    [[nodiscard]] QString pageName() const;

    int numberOfItemsInSection(platform::CollectionView *, int) override;
    platform::CollectionViewCell *cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                         const platform::IndexPath &indexPath) override;

    // The ids the opener set (teacher or pupil), empty on the own calendar.
    QString m_personId;
    QString m_personName;

private:
    void stepMonth(QPushButton *button, const QDateTime &date);
    // Whether `schoolRecords` are the days of the month on show.
    [[nodiscard]] bool recordsAreOfShownMonth() const;
    void showMonthOfRecords();

    const Variant m_variant;
    QDateTime m_today;
    QDateTime m_date;
    QList<LQCheckStatiscsModel> m_schoolRecords;
    QDateTime m_recordsDate; // `date` when they came; invalid before the first month came
    QWidget *m_topView = nullptr;
    QPushButton *m_previousBtn = nullptr;
    QPushButton *m_nextBtn = nullptr;
    QLabel *m_monthLabel = nullptr;
    QWidget *m_gridBlock = nullptr;
    platform::CollectionView *m_collectionView = nullptr;
    int m_generation = 0;
};
