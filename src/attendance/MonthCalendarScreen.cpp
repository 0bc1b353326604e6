/*
 * Shows a month as a grid: blanks up to the weekday of the 1st, then one item per day. Stepping
 * sets m_date, redraws at once and requests that month; the reply fills m_schoolRecords and
 * m_recordsDate remembers which month they belong to. Codes are drawn and taps answered only while
 * that month is the one shown. A generation counter drops replies to superseded requests, and a
 * failed request returns to the month whose records are still held. The label, buttons and grid
 * are created in viewDidLoad, so stepping and loading must come after it.
 */
#include "attendance/MonthCalendarScreen.h"

#include "ui/ScreenRegistry.h"
#include "attendance/AttendanceLook.h"
#include "attendance/LQCheckStatisticsCollectionViewCell.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "util/DateClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kTeacherAction = QStringLiteral("schoolRecord_findAttendancesByTeacherIdAndDate.action");
const QString kPupilAction = QStringLiteral("schoolRecord_findAttendancesByStudentIdAndDate.action");
// Starts with Sunday to match firstWeekdayInThisMonth, which counts Sunday as 0; changing one
// without the other puts days under the wrong heading.
const QStringList kWeekDays{QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                            QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六")};

QPushButton *monthButton(QWidget *parent, const QString &image, const QString &fallback)
{
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    const auto picture = platform::imageNamed(image);
    // If the image is not found, the button shows the fallback text instead of staying blank.
    if (picture.isNull())
        b->setText(fallback);
    else
        b->setIcon(QPixmap::fromImage(picture));
    return b;
}

} // namespace

MonthCalendarScreen::MonthCalendarScreen(Variant variant)
    : m_variant(variant)
{
    setHidesBottomBarWhenPushed(true);
}

int MonthCalendarScreen::totaldaysInMonth(const QDateTime &date)
{
    return DateClock::local(date).date().daysInMonth();
}

int MonthCalendarScreen::firstWeekdayInThisMonth(const QDateTime &date)
{
    const auto day = DateClock::local(date).date();
    // Qt numbers Monday 1 to Sunday 7, and the remainder turns Sunday into 0. January 2016 began
    // on a Friday, so it gives 5 and the grid starts with five blanks.
    return QDate(day.year(), day.month(), 1).dayOfWeek() % 7;
}

QDateTime MonthCalendarScreen::lastMonth(const QDateTime &date)
{
    // Qt clamps the day to the target month: 31 March 2024 becomes 29 February, and a step forward
    // again gives 29 March.
    return DateClock::local(date).addMonths(-1);
}

QDateTime MonthCalendarScreen::nextMonth(const QDateTime &date)
{
    return DateClock::local(date).addMonths(1);
}

QString MonthCalendarScreen::requestDate(const QDateTime &date)
{
    const auto day = DateClock::local(date).date();
    // The day is the month's length, not the day of `date`: 10 February 2024 gives 2024-02-29.
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.daysInMonth());
}

QString MonthCalendarScreen::monthText(const QDateTime &date)
{
    const auto day = DateClock::local(date).date();
    return QStringLiteral("%1-%2").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0'));
}

void MonthCalendarScreen::setDate(const QDateTime &date)
{
    m_date = date;
    // Before viewDidLoad there is no label, so just m_date changes, and viewDidLoad then sets it
    // to the current day.
    if (m_monthLabel)
        m_monthLabel->setText(monthText(date));
}

bool MonthCalendarScreen::isCurrentMonth() const
{
    // By year and month: stepping away and back on the 29th-31st changes the day of `date`.
    const auto shown = DateClock::local(m_date).date();
    const auto now = DateClock::local(m_today).date();
    return shown.year() == now.year() && shown.month() == now.month();
}

MonthCalendarScreen::DayLook MonthCalendarScreen::lookOf(int item) const
{
    // Items count from 0 and days from 1: with an offset of 5, item 5 is day 1 and item 35 is day
    // 31. Blank items come out as 0 or less, which is why isSelectable rules them out first.
    const int day = item - firstWeekdayInThisMonth(m_date) + 1;
    if (isCurrentMonth()) {
        const int today = DateClock::local(m_today).date().day();
        return day < today ? DayLook::Past : day == today ? DayLook::Today : DayLook::Future;
    }
    // The two dates lie in different months here, so one comparison settles the look of the whole
    // month.
    return m_today > m_date ? DayLook::Past : DayLook::Future;
}

bool MonthCalendarScreen::isSelectable(int item) const
{
    if (item < firstWeekdayInThisMonth(m_date))
        return false;
    return lookOf(item) != DayLook::Future;
}

void MonthCalendarScreen::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(m_variant == Variant::Own ? QStringLiteral("日历") : QStringLiteral("月考勤明细"));
    setShowLeft(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AttendanceLook::background());
    setPalette(palette);
    const int w = int(AttendanceLook::screenWidth());
    m_topView = new QWidget(this);
    m_topView->setStyleSheet(QStringLiteral("background:white;"));
    m_topView->setGeometry(0, 64, w, 84);
    m_previousBtn = monthButton(m_topView, QStringLiteral("check_timeLeft1_icon"), QStringLiteral("<"));
    m_previousBtn->setGeometry(10, 0, 40, 40);
    m_nextBtn = monthButton(m_topView, QStringLiteral("check_timeRight1_icon"), QStringLiteral(">"));
    m_nextBtn->setGeometry(w - 50, 0, 40, 40);
    connect(m_previousBtn, &QPushButton::clicked, this, [this] { previousBtnClick(); });
    connect(m_nextBtn, &QPushButton::clicked, this, [this] { nextBtnClick(); });
    m_monthLabel = AttendanceLook::plainLabel(m_topView, 16, Qt::gray, Qt::AlignCenter);
    m_monthLabel->setGeometry(50, 0, w - 100, 40);
    m_monthLabel->setText(QStringLiteral("2016-01-14"));
    // Kept as a fraction so that rounding does not add up: at a width of 375 a column is about
    // 50.7, and the seventh label starts at 314 instead of 310.
    const double c = (w - 20) / 7.0;
    auto *week = new QWidget(m_topView);
    week->setGeometry(0, 40, w, 44);
    week->setStyleSheet(QStringLiteral("background:rgb(35,188,165);"));
    for (int i = 0; i < 7; ++i) {
        auto *day = AttendanceLook::plainLabel(week, 14, Qt::white, Qt::AlignCenter);
        day->setGeometry(int(10 + i * c), 0, int(c), 44);
        day->setText(kWeekDays.at(i));
    }
    // Room for six rows plus 20. An offset of up to 6 and up to 31 days make at most 37 items,
    // more than the 35 that five rows hold.
    const int g = int(6 * (w - 20) / 7.0 + 20);
    m_gridBlock = new QWidget(this);
    m_gridBlock->setStyleSheet(QStringLiteral("background:white;"));
    m_gridBlock->setGeometry(0, 148, w, g + 10);
    platform::CollectionViewFlowLayout layout;
    layout.itemSize = QSizeF(c, c);
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 0;
    m_collectionView = new platform::CollectionView(layout, m_gridBlock);
    m_collectionView->setGeometry(10, 10, w - 20, g);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->registerCellFactory(LQCheckStatisticsCollectionViewCell::kReuseIdentifier,
                                          [] { return new LQCheckStatisticsCollectionViewCell; });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);

    // The current moment is taken once here; isCurrentMonth and lookOf compare with it from then
    // on.
    m_today = DateClock::now();
    setDate(m_today);
    // Draws the days straight away; their codes follow when the reply arrives.
    m_collectionView->reloadData();
    loadHttpDataWithAttendanceDate(requestDate(m_date));
}

void MonthCalendarScreen::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
}

QString MonthCalendarScreen::pageName() const
{
    switch (m_variant) {
    case Variant::Own: return QStringLiteral("教师考勤日历");
    case Variant::Teacher: return QStringLiteral("教师月考勤明细");
    case Variant::Pupil: return QStringLiteral("宝宝考勤日历");
    }
    return {};
}

void MonthCalendarScreen::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    platform::Analytics::beginLogPageView(pageName());
}

void MonthCalendarScreen::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    // pageName() depends on the const variant alone, so this closes the same page that
    // viewWillAppear opened.
    platform::Analytics::endLogPageView(pageName());
}

void MonthCalendarScreen::loadHttpDataWithAttendanceDate(const QString &attendanceDate)
{
    auto *hud = AttendanceLook::showProgress(this, QStringLiteral("正在获取"));
    // The reply can arrive after the progress display is gone, hence the guarded pointer.
    QPointer<platform::ProgressHUD> guardHud(hud);
    QVariantMap form{{QStringLiteral("attendanceDate"), attendanceDate}};
    // Without an id no person field is sent, as on the own calendar.
    if (!m_personId.isEmpty())
        form.insert(m_variant == Variant::Pupil ? QStringLiteral("studentId") : QStringLiteral("teacherId"), m_personId);
    QPointer<MonthCalendarScreen> self(this);
    // Each request takes the next number. If requests 1 and 2 are both under way, reply 1 no
    // longer matches m_generation and is dropped, whichever comes first.
    const int generation = ++m_generation;
    LQHttpDownload::download(
        m_variant == Variant::Pupil ? kPupilAction : kTeacherAction, form,
        [self, guardHud, generation](const QByteArray &, const QJsonDocument &json,
                                     const std::optional<platform::Error> &error) {
            // Done before the generation check because each request shows its own progress
            // display; a dropped reply would otherwise leave its display up.
            if (guardHud)
                guardHud->hide(!error);
            // A reply for a month the user has stepped past meanwhile is not shown.
            if (!self || generation != self->m_generation)
                return;
            const auto reply = LQHttpDownload::acceptedReply(json, error, [&self](const platform::Error &failure) {
                self->showMessageWithHUD(failure.domain);
            });
            // The failure has already been reported by the callback above, so what remains is to
            // bring the month back in line with the records held.
            if (!reply) {
                self->showMonthOfRecords();
                return;
            }
            self->m_schoolRecords.clear();
            for (const auto &value : reply->value(QStringLiteral("schoolRecords")).toArray())
                self->m_schoolRecords.append(LQCheckStatiscsModel::statiscsWithDict(value.toObject()));
            // m_date is still the requested month here, since stepMonth starts a new generation
            // whenever it moves the date. This must be set before the reload, because the cells
            // compare it with the month shown.
            self->m_recordsDate = self->m_date;
            self->m_collectionView->reloadData();
        });
}

void MonthCalendarScreen::stepMonth(QPushButton *button, const QDateTime &date)
{
    // Holds this button for a second so that quick taps do not send a request each; the other
    // button stays usable. The timer has this screen as its context, so it does not fire once the
    // screen is destroyed.
    button->setEnabled(false);
    QPointer<QPushButton> guarded(button);
    QTimer::singleShot(1000, this, [guarded] {
        if (guarded)
            guarded->setEnabled(true);
    });
    setDate(date);
    // The month's days show at once, without the codes of the month before.
    m_collectionView->reloadData();
    loadHttpDataWithAttendanceDate(requestDate(m_date));
}

bool MonthCalendarScreen::recordsAreOfShownMonth() const
{
    // Compares year and month as text, because the day can differ after stepping away and back.
    return m_recordsDate.isValid() && monthText(m_recordsDate) == monthText(m_date);
}

void MonthCalendarScreen::showMonthOfRecords()
{
    // A month that did not come steps back to the month whose days the
    // calendar holds; before the first month came there is none, and the
    // month stays without codes.
    if (!m_recordsDate.isValid() || recordsAreOfShownMonth())
        return;
    setDate(m_recordsDate);
    m_collectionView->reloadData();
}

void MonthCalendarScreen::previousBtnClick()
{
    // Direct calls do not pass through the button, so the one-second hold is checked here too.
    if (m_previousBtn->isEnabled())
        stepMonth(m_previousBtn, lastMonth(m_date));
}

void MonthCalendarScreen::nextBtnClick()
{
    if (m_nextBtn->isEnabled())
        stepMonth(m_nextBtn, nextMonth(m_date));
}

int MonthCalendarScreen::numberOfItemsInSection(platform::CollectionView *, int)
{
    // Leading blanks count as items: January 2016 has 5 + 31 = 36.
    return firstWeekdayInThisMonth(m_date) + totaldaysInMonth(m_date);
}

platform::CollectionViewCell *MonthCalendarScreen::cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                                          const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQCheckStatisticsCollectionViewCell *>(
        collectionView->dequeueReusableCell(LQCheckStatisticsCollectionViewCell::kReuseIdentifier, indexPath));
    cell->statusImgView()->show();
    const int offset = firstWeekdayInThisMonth(m_date);
    const int item = indexPath.item();
    if (item < offset) {
        // Cells are reused, so a blank must clear the content, border and model that a day may
        // have left behind.
        cell->contentVIew()->hide();
        cell->setBorder(0);
        cell->setStatiscsModel({});
        return cell;
    }
    cell->contentVIew()->show();
    cell->dateLabel()->setText(QString::number(item - offset + 1));
    const auto look = lookOf(item);
    const QColor colour = look == DayLook::Today ? QColor(Qt::red) : look == DayLook::Past ? QColor(Qt::darkGray)
                                                                                            : QColor(Qt::lightGray);
    cell->dateLabel()->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    const int entry = item - offset;
    // Records are matched to days by position: entry 0 belongs to the 1st. Days beyond the end of
    // the list, or a month whose records have not come, get an empty model.
    cell->setStatiscsModel(recordsAreOfShownMonth() && entry < m_schoolRecords.size() ? m_schoolRecords.at(entry)
                                                                                      : LQCheckStatiscsModel{});
    cell->setBorder(0.3);
    return cell;
}

void MonthCalendarScreen::didSelectItemAtIndexPath(platform::CollectionView *collectionView,
                                                   const platform::IndexPath &indexPath)
{
    if (collectionView)
        collectionView->deselectItemAtIndexPath(indexPath, false);
    // Blanks and future days do not react to a tap.
    if (!isSelectable(indexPath.item()))
        return;
    const int entry = indexPath.item() - firstWeekdayInThisMonth(m_date);
    // Until the shown month's records are in, a tap does nothing; otherwise it would open a day of
    // the month before.
    if (!recordsAreOfShownMonth() || entry < 0 || entry >= m_schoolRecords.size())
        return;
    const auto code = m_schoolRecords.at(entry).attendanceType;
    const auto day = m_schoolRecords.at(entry).attendanceDate;
    const bool pupil = m_variant == Variant::Pupil;
    QVariantMap arguments{{QStringLiteral("attendanceDate"), day}};
    if (pupil) {
        arguments.insert(QStringLiteral("studentId"), m_personId);
        arguments.insert(QStringLiteral("studentName"), m_personName);
    } else if (!m_personId.isEmpty()) {
        // The own calendar passes no teacherId on, and the leave list then leaves it out of its
        // request as well.
        arguments.insert(QStringLiteral("teacherId"), m_personId);
    }
    // Stays empty for codes answered with a message and for unknown codes, so nothing is pushed
    // for them.
    QString screen;
    if (code == QLatin1String("N") || code == QLatin1String("L") || code == QLatin1String("E"))
        screen = pupil ? QStringLiteral("LQCheckInfoViewController") : QStringLiteral("LQMeAttendanceInfoViewController");
    else if (code == QLatin1String("V"))
        screen = pupil ? QStringLiteral("LQCheckVacaViewController") : QStringLiteral("LQMeVacationViewController");
    else if (code == QLatin1String("T"))
        showMessageWithHUD((pupil ? QStringLiteral("%1 缺勤，请按时上课!") : QStringLiteral("%1 缺勤，请按时上班!")).arg(day));
    else if (code == QLatin1String("W"))
        showMessageWithHUD(QStringLiteral("%1 周末休息!").arg(day));
    else if (code == QLatin1String("H"))
        showMessageWithHUD(QStringLiteral("%1 法定假日!").arg(day));
    if (!screen.isEmpty() && navigationController())
        navigationController()->pushViewController(ScreenRegistry::make(screen, arguments), true);
}
