/*
 * Shows one day of attendance below the pending leave requests, and lets the user change day,
 * class or tab, sign in the absent and decide requests. A load fetches the requests first and the
 * day's lists second, under one generation number, so replies of an overtaken load are dropped. A
 * change of day or class clears the lists but holds the last ones that came, in case the new load
 * fails. Table section 0 holds the requests; section 1 holds the people of the chosen tab, under a
 * header with date, rate and tabs.
 */
#include "attendance/DayAttendanceOverview.h"

#include "ui/ScreenRegistry.h"
#include "attendance/ApplicationsCell.h"
#include "attendance/AttendanceLook.h"
#include "attendance/AttendanceRecordCodes.h"
#include "attendance/AttendanceSystemService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "service/ClassModel.h"
#include "ui/PopView.h"
#include "util/DateClock.h"
#include "util/NSDateUtils.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <utility>

namespace {

const QString kClassIdKey = QStringLiteral("classId");
const QString kAttendancesCell = QStringLiteral("AttendancesCell");
// The server's answers for a day without attendance.
constexpr int kWeekendStatus = -304;
constexpr int kHolidayStatus = -305;

QPushButton *plainButton(QWidget *parent, const QString &title, const QRect &frame)
{
    auto *b = new QPushButton(title, parent);
    b->setGeometry(frame);
    b->setFlat(true);
    return b;
}

// A title that reports taps (the class picker's title).
class TapLabel final : public QLabel
{
public:
    // Empty until a handler is set; a title without a class picker leaves it so, and its taps do
    // nothing.
    std::function<void()> tapped;
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a release inside the label counts, so sliding off before letting go cancels the
        // tap.
        if (tapped && rect().contains(event->position().toPoint()))
            tapped();
    }
};

} // namespace

DayAttendanceOverview::DayAttendanceOverview(Group group)
    : m_group(group)
{
    setPageName(group == Group::Pupils ? QStringLiteral("宝宝考勤") : QStringLiteral("教师考勤"));
}

QString DayAttendanceOverview::rateText(int absent, int present)
{
    // With nobody on either list the division below would be zero by zero, so this case is
    // answered first.
    if (absent + present == 0)
        return QStringLiteral("0%");
    // With 3 absent and 17 present this is 17 / 20 * 100, shown as "85%". Without the casts the
    // integer division would give 0.
    const float rate = float(present) / float(absent + present) * 100.0f;
    return QString::asprintf("%.0f%%", rate);
}

QString DayAttendanceOverview::subtitle(const AttendancesModel &model)
{
    if (model.recordTime.isEmpty())
        return {};
    // A type that reads as a non-zero number means entering. "0" means leaving, and so does text
    // that is no number, because toLongLong() returns 0 for it.
    const bool entered = model.type.toLongLong() != 0;
    // signedIn() writes this machine type and the entered type, so a sign-in made on this screen
    // reads "签到时间(入园)" followed by its time.
    if (model.machineType == AttendanceRecordCodes::kElectron)
        return (entered ? QStringLiteral("签到时间(入园)  %1") : QStringLiteral("签到时间(出园)  %1")).arg(model.recordTime);
    return (entered ? QStringLiteral("入园时间  %1") : QStringLiteral("出园时间  %1")).arg(model.recordTime);
}

void DayAttendanceOverview::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    if (pupils())
        buildTitleView();
    else
        setTitleMessage(QStringLiteral("教师考勤"));
    auto *right = new QPushButton(kLeaveRecordsTitle);
    right->setFlat(true);
    right->setStyleSheet(QStringLiteral("color:white; font-size:15px;"));
    right->adjustSize();
    connect(right, &QPushButton::clicked, this, [this] { askForLeaveBtnClicked(); });
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(right, this));
    // Today, in step with m_daysbeforeToday, which starts at 0.
    m_choseDate = NSDateUtils::stringYearMonthDayWithDate();
    tableView()->setSeparatorStyle(platform::TableView::SeparatorStyle::SingleLine);
    tableView()->setBackgroundColor(Qt::white);
    tableView()->setTableFooterView(new QWidget);
    tableView()->registerCellFactory(ApplicationsCell::kReuseIdentifier, [] { return new ApplicationsCell; });
    // The guarded pointer turns null with the screen, so an action that runs late does nothing.
    QPointer<DayAttendanceOverview> self(this);
    tableView()->setRefreshHeader([self] {
        if (self)
            self->downloadApplicationRecords();
    });
    // Must stay last: for pupils it starts the load through the refresh header set just above, and
    // the load reads the date chosen earlier.
    reload();
}

// Runs for the pupils' group only, so m_classTitle stays null for teachers and shared code must
// check it before use.
void DayAttendanceOverview::buildTitleView()
{
    m_classList = platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey);
    auto *container = new QWidget;
    container->setFixedSize(140, 40);
    auto *label = new TapLabel(container);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color:white;"));
    // The app's titles are all in the system font of 18.
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    m_classTitle = label;
    // With fewer than two classes there is nothing to pick: the label takes the full width of 140
    // and gets no tap handler. Otherwise 120 for the label and 20 for the arrow fill the same
    // width.
    if (m_classList.size() < 2) {
        label->setGeometry(0, 0, 140, 40);
        label->setText(m_classList.isEmpty() ? QStringLiteral("宝宝考勤") : m_classList.constFirst());
    } else {
        label->setGeometry(0, 0, 120, 40);
        label->setText(m_classList.constFirst());
        label->tapped = [this] { tapClick(); };
        auto *arrow = new platform::ImageView(platform::imageNamed(QStringLiteral("btn_down")), container);
        arrow->setGeometry(120, 10, 20, 20);
    }
    navigationItem()->setTitleView(container);
}

void DayAttendanceOverview::tapClick()
{
    if (m_classList.size() < 2 || !m_classTitle)
        return;
    auto *container = m_classTitle->parentWidget();
    // A point 14 below the middle of the title: the 140 by 40 container gives (70, 54), which is
    // then turned into window coordinates.
    const auto anchor = container->mapTo(container->window(), QPoint(container->width() / 2, container->height() + 14));
    auto *pop = new PopView(QPointF(anchor), m_classList);
    QPointer<DayAttendanceOverview> self(this);
    pop->setSelectRowAtIndex([self](int index) {
        if (self)
            self->pickClass(index);
    });
    pop->show();
}

void DayAttendanceOverview::pickClass(int index)
{
    // The menu offers names while the requests need an id. The index picked among the names is
    // therefore used in the stored class models too, which works only while both lists keep the
    // same order.
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
    if (index < 0 || index >= m_classList.size())
        return;
    m_classTitle->setText(m_classList.at(index));
    if (index < classes.size())
        m_attendanceClassID = classes.at(index).classId;
    stateChanged();
}

void DayAttendanceOverview::reload()
{
    // Loading from now on: the pull-to-refresh header starts its action from the event loop.
    m_loading = true;
    // Pupils see progress in the header and teachers in a HUD, so only pupils go through
    // beginRefreshing(), whose action then calls downloadApplicationRecords(). For teachers the
    // null pointer leads straight to the direct call below.
    auto *header = pupils() ? tableView()->refreshHeader() : nullptr;
    if (header && !header->isRefreshing()) {
        header->beginRefreshing();
        return;
    }
    // A load already running asked for another day or class: its replies are
    // dropped (a new generation) and the load of what is shown now starts.
    downloadApplicationRecords();
}

void DayAttendanceOverview::stateChanged()
{
    // The lists (and their sign-in buttons) belong to the day and class that
    // were shown; none of them stays under the new header. They are held for
    // a step that fails, which goes back to them.
    ++m_dayState;
    // Only a day that came is held. If the user steps back twice quickly from today, the first
    // step holds today; the second finds m_dayLoaded false and leaves that hold alone, so a
    // failure still returns to today and not to a day that never arrived.
    if (m_dayLoaded)
        m_heldDay = ShownDay{m_shownDate, m_shownDaysBefore, m_shownClassId,
                             m_classTitle ? m_classTitle->text() : QString(), m_absent, m_present};
    // m_applications is not cleared, because its request names neither a day nor a class.
    m_absent.clear();
    m_present.clear();
    m_all.clear();
    m_dayLoaded = false;
    tableView()->reloadData();
    reload();
}

// First half of a load, and the place where a new generation begins. Success and failure both go
// on to downloadAttendanceRecords(), so a failure here leaves the earlier requests in place and
// does not stop the day's lists from being fetched.
void DayAttendanceOverview::downloadApplicationRecords()
{
    m_loading = true;
    // The replies compare this number with m_generation. If load 4 is still waiting when load 5
    // starts, the replies to 4 no longer match and leave the lists and the progress display to 5.
    const int generation = ++m_generation;
    QPointer<DayAttendanceOverview> self(this);
    if (!pupils()) {
        auto *hud = AttendanceLook::showProgress(this, QStringLiteral("正在加载..."));
        hud->setObjectName(QStringLiteral("dayHUD"));
    }
    auto success = [self, generation](qint64, const QList<ApplicationsModel> &records, double) {
        if (!self || generation != self->m_generation)
            return;
        self->m_applications = records;
        self->downloadAttendanceRecords();
    };
    auto failure = [self, generation](const platform::Error &error) {
        if (!self || generation != self->m_generation)
            return;
        self->downloadAttendanceRecords();
        self->showMessageWithHUD(error.domain);
    };
    if (pupils())
        AttendanceSystemService::getAskForLeaveRecordsWithStartNum({}, {}, QStringLiteral("N"), success, failure);
    else
        AttendanceSystemService::getAskForLeaveRecordsOfTeacherWithStartNum({}, {}, QStringLiteral("N"), success,
                                                                            failure);
}

void DayAttendanceOverview::downloadAttendanceRecords()
{
    // Until a class has been picked, the id stored in the user defaults serves; pickClass()
    // replaces it.
    if (m_attendanceClassID.isEmpty())
        m_attendanceClassID = platform::UserDefaults::standard().string(kClassIdKey);
    if (m_choseDate.isEmpty())
        m_choseDate = NSDateUtils::stringYearMonthDayWithDate();
    // Read without raising it, since this is the second half of the load that
    // downloadApplicationRecords() numbered.
    const int generation = m_generation;
    QPointer<DayAttendanceOverview> self(this);
    // Uses self unchecked, so both callbacks must test it before calling. It redraws the table
    // from the members, so the lists and m_dayLoaded have to be settled by then.
    const auto finish = [self] {
        self->m_loading = false;
        if (auto *header = self->tableView()->refreshHeader())
            header->endRefreshing();
        self->tableView()->reloadData();
        // An overtaken load drops out without hiding its own HUD, so the load that does finish
        // hides all of them and not just one.
        if (!self->pupils())
            platform::ProgressHUD::hideAllHUDsForView(self, true);
    };
    auto success = [self, generation, finish](const QJsonValue &, const QJsonValue &, const QString &,
                                              const QList<AttendancesModel> &absent,
                                              const QList<AttendancesModel> &present) {
        if (!self || generation != self->m_generation)
            return;
        self->m_absent = absent;
        self->m_present = present;
        self->rebuildAll();
        self->dayShown();
        finish();
    };
    auto failure = [self, generation, finish](const platform::Error &error) {
        if (!self || generation != self->m_generation)
            return;
        // The order matters: dayFailed() settles which day is shown, finish() draws it, and the
        // message comes after finish() has cleared the teachers' HUDs.
        self->dayFailed(error);
        finish();
        self->showMessageWithHUD(error.domain);
    };
    if (pupils())
        AttendanceSystemService::getAttendancesRecordsByClssId(m_attendanceClassID, m_choseDate, success, failure);
    else
        AttendanceSystemService::getAttendancesRecordsOfTeacherByClssId(m_attendanceClassID, m_choseDate, success,
                                                                        failure);
}

void DayAttendanceOverview::rebuildAll()
{
    // The absent come first, so their row numbers in the whole list are also their indexes in
    // m_absent. With 3 absent and 5 present, rows 0 to 2 are absent and 3 to 7 present. The
    // sign-in button depends on this, because it passes its row to retroActiveBtnClicked() from
    // either tab.
    m_all = m_absent + m_present;
}

// Records that the lists now held belong to the chosen day and class, which makes them the place a
// later failed step returns to. Call it only once the lists are set, because m_dayLoaded lets
// shownList() and the counts use them.
void DayAttendanceOverview::dayShown()
{
    m_dayLoaded = true;
    m_heldDay.reset();
    m_shownDate = m_choseDate;
    m_shownDaysBefore = m_daysbeforeToday;
    m_shownClassId = m_attendanceClassID;
}

void DayAttendanceOverview::dayFailed(const platform::Error &error)
{
    // A weekend or a holiday is the day's own answer: that day is shown,
    // with nothing in it.
    if (error.code == kWeekendStatus || error.code == kHolidayStatus) {
        m_absent.clear();
        m_present.clear();
        m_all.clear();
        // False keeps the rate and the tab counts blank, where true would show "0%" and zeros for
        // a day off.
        m_dayLoaded = false;
        // The step did get its answer, so there is nothing to go back to. A failed step after this
        // one finds no held day and keeps its own date with empty lists.
        m_heldDay.reset();
        return;
    }
    // A refreshed day that failed keeps its lists.
    if (m_dayLoaded)
        return;
    // A step that failed goes back to the day and class whose lists it holds;
    // before any came there is nothing to show, and nothing is counted.
    if (!m_heldDay)
        return;
    // Empties m_heldDay while its content lives on in this local value, which the lines below
    // still need.
    const auto held = *std::exchange(m_heldDay, std::nullopt);
    // The date and the count of days must go back together, because the arrows work from the
    // count. After a failed step from 2 days back to 3, the count is 2 again and the next tap asks
    // for 3, not 4.
    m_choseDate = held.date;
    m_daysbeforeToday = held.daysBefore;
    m_attendanceClassID = held.classId;
    if (m_classTitle && !held.className.isEmpty())
        m_classTitle->setText(held.className);
    m_absent = held.absent;
    m_present = held.present;
    rebuildAll();
    dayShown();
}

// The date text is derived from the count of days back, so change m_daysbeforeToday before calling
// this.
void DayAttendanceOverview::dayChanged()
{
    // Calendar days, not 86400-second steps, so a clock change never skips or repeats a day.
    m_choseDate = NSDateUtils::stringYearMonthDay(
        DateClock::local(DateClock::now()).addDays(-m_daysbeforeToday));
    stateChanged();
}

// Steps one day further into the past, with no limit on how far.
void DayAttendanceOverview::choseUpDateBtn()
{
    ++m_daysbeforeToday;
    dayChanged();
}

void DayAttendanceOverview::choseDownBtn()
{
    // 0 is today, the newest day on offer, so at that point a message appears and nothing is
    // loaded.
    if (m_daysbeforeToday <= 0) {
        showMessageWithHUD(kNoTomorrow);
        return;
    }
    --m_daysbeforeToday;
    dayChanged();
}

// The tags are the tab numbers: 0 for the absent, 1 for the present, 2 for both. A tap on the open
// tab is ignored, which saves a needless redraw.
void DayAttendanceOverview::menuButtonClicked(int tag)
{
    if (tag == m_selectedIndex || tag < 0 || tag > 2)
        return;
    m_selectedIndex = tag;
    // Only section 1 depends on the tab; the leave requests in section 0 can stay as they are.
    tableView()->reloadSections({1});
}

const QList<AttendancesModel> &DayAttendanceOverview::shownList() const
{
    // The method returns a reference, so the empty list has to outlive the call and is static.
    static const QList<AttendancesModel> none;
    if (!m_dayLoaded)
        return none;
    return m_selectedIndex == 0 ? m_absent : m_selectedIndex == 1 ? m_present : m_all;
}

int DayAttendanceOverview::numberOfRowsInSection(platform::TableView *, int section)
{
    return section == 0 ? int(m_applications.size()) : int(shownList().size());
}

qreal DayAttendanceOverview::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // A request brings its own height. A person's row is 60 high, which matches the sign-in button
    // made in cellForRowAtIndexPath().
    return indexPath.section == 0 ? m_applications.at(indexPath.row).cellHeight : 60;
}

platform::TableViewCell *DayAttendanceOverview::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                      const platform::IndexPath &indexPath)
{
    if (indexPath.section == 0) {
        auto *cell = static_cast<ApplicationsCell *>(
            tableView->dequeueReusableCell(ApplicationsCell::kReuseIdentifier, indexPath));
        // Taps on a request come back through disagreeOrAgreeBtnClicked() with the cell itself,
        // whose row is looked up only then.
        cell->setDelegate(this);
        cell->setApplicationModel(m_applications.at(indexPath.row));
        return cell;
    }
    const auto &model = shownList().at(indexPath.row);
    // Built anew for each call and not dequeued, so no button, arrow or colour of another person
    // can linger on the row.
    auto *cell = new platform::TableViewCell(platform::TableViewCell::Style::Subtitle, kAttendancesCell);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    // A QLabel left to itself guesses the format; as plain text, a name with angle brackets shows
    // as written and is not read as markup.
    cell->textLabel()->setTextFormat(Qt::PlainText);
    cell->textLabel()->setText(model.stuOrTeacherName);
    cell->detailTextLabel()->setTextFormat(Qt::PlainText);
    cell->detailTextLabel()->setText(subtitle(model));
    cell->detailTextLabel()->setStyleSheet(QStringLiteral("color:#555555;"));
    AttendanceLook::loadPhoto(cell->imageView(), model.photoPath, QStringLiteral("teacherholderImage"));
    cell->imageView()->setFixedSize(35, 35);
    // The arrow marks exactly the rows that didSelectRowAtIndexPath() may open; the others get the
    // sign-in button instead.
    if (model.isAttendance) {
        cell->textLabel()->setStyleSheet(QStringLiteral("color:%1;").arg(AttendanceLook::accent().name()));
        cell->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
    } else {
        auto *button = new QPushButton(QStringLiteral("签到"));
        button->setObjectName(QStringLiteral("signIn"));
        button->setFixedSize(60, 60);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { color:%1; font-size:15px; border:none; "
                                             "border-left:1px solid rgb(241,241,241); }")
                                  .arg(AttendanceLook::accent().name()));
        const int tag = indexPath.row;
        // Disabled at once so that a double tap sends one request. The button is not enabled
        // again: the reload after the reply builds a new one where it is still needed.
        connect(button, &QPushButton::clicked, this, [this, button, tag] {
            button->setEnabled(false);
            retroActiveBtnClicked(tag);
        });
        cell->setAccessoryView(button);
    }
    return cell;
}

// Built from the members on each call. No label is updated in place, so a change of date, rate or
// tab becomes visible only when the section is reloaded.
QWidget *DayAttendanceOverview::viewForHeaderInSection(platform::TableView *tableView, int section)
{
    if (section != 1)
        return nullptr;
    const int w = tableView->width();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("dayHeader"));
    // 140 for the panel and 40 for the tabs make the 180 that heightForHeaderInSection() returns;
    // these numbers must change together.
    header->resize(w, 180);
    auto *panel = new QWidget(header);
    panel->setGeometry(0, 0, w, 140);
    panel->setObjectName(QStringLiteral("dayPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the background on the panel; a bare rule would reach its
    // child widgets as well.
    panel->setStyleSheet(QStringLiteral("#dayPanel { background:rgb(102,148,70); }"));
    auto *up = plainButton(panel, QStringLiteral("<"), QRect(0, 0, 35, 35));
    up->setObjectName(QStringLiteral("choseUpDateBtn"));
    up->setStyleSheet(QStringLiteral("color:white; font-size:18px; border:none; background:transparent;"));
    connect(up, &QPushButton::clicked, this, [this] { choseUpDateBtn(); });
    auto *day = AttendanceLook::plainLabel(panel, 15, Qt::white, Qt::AlignCenter);
    day->setObjectName(QStringLiteral("choseDateLabel"));
    day->setGeometry(35, 0, w - 70, 35);
    day->setText(m_choseDate);
    auto *down = plainButton(panel, QStringLiteral(">"), QRect(w - 35, 0, 35, 35));
    down->setObjectName(QStringLiteral("choseDownBtn"));
    down->setStyleSheet(up->styleSheet());
    connect(down, &QPushButton::clicked, this, [this] { choseDownBtn(); });
    auto *circle = new QLabel(panel);
    // The rate label below gets the same rectangle, so its centred text sits in the middle of the
    // circle. The radius of 45 is half of 90, which makes the border round.
    circle->setGeometry((w - 90) / 2, 35, 90, 90);
    circle->setStyleSheet(QStringLiteral("border:3px solid white; border-radius:45px; background:transparent;"));
    auto *rate = AttendanceLook::plainLabel(panel, 20, Qt::white, Qt::AlignCenter);
    rate->setObjectName(QStringLiteral("rateLabel"));
    rate->setGeometry((w - 90) / 2, 35, 90, 90);
    // A day whose lists did not come counts nobody.
    rate->setText(m_dayLoaded ? rateText(int(m_absent.size()), int(m_present.size())) : QString());
    auto *month = plainButton(panel, QStringLiteral("查看本月考勤 >"), QRect(w - 130, 110, 120, 30));
    month->setObjectName(QStringLiteral("monthLink"));
    month->setStyleSheet(QStringLiteral("color:white; font-size:15px; border:none; text-align:right; background:transparent;"));
    connect(month, &QPushButton::clicked, this, [this] { lookMonthAttendanceDate(); });

    auto *tabs = new QWidget(header);
    tabs->setGeometry(0, 140, w, 40);
    tabs->setObjectName(QStringLiteral("topTabMenuView"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setStyleSheet(QStringLiteral("#topTabMenuView { background:white; }"));
    const auto count = [this](qsizetype n) { return m_dayLoaded ? QString::number(n) : QString(); };
    const QStringList titles{QStringLiteral("未到： %1").arg(count(m_absent.size())),
                             QStringLiteral("出勤： %1").arg(count(m_present.size())),
                             QStringLiteral("总数： %1").arg(count(m_absent.size() + m_present.size()))};
    for (int i = 0; i < 3; ++i) {
        // Multiplying before dividing keeps the rounding from adding up: at a width of 320 the
        // tabs start at 0, 106 and 213.
        auto *tab = plainButton(tabs, titles.at(i), QRect(i * w / 3, 0, w / 3, 40));
        tab->setObjectName(QStringLiteral("tab%1").arg(i));
        tab->setStyleSheet(QStringLiteral("font-size:15px; border:none; background:transparent; color:%1;")
                               .arg(i == m_selectedIndex ? AttendanceLook::accent().name() : QStringLiteral("#555555")));
        connect(tab, &QPushButton::clicked, this, [this, i] { menuButtonClicked(i); });
    }
    auto *line = new QWidget(tabs);
    // At 38 with a height of 2, the line ends on the bottom edge of the tab bar, which is 40 high.
    line->setGeometry(w / 3 * m_selectedIndex, 38, w / 3, 2);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(AttendanceLook::accent().name()));
    return header;
}

void DayAttendanceOverview::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The absent tab has no records to open. In the whole list, where both kinds of row are mixed,
    // the isAttendance check below turns the absent away.
    if (indexPath.section != 1 || m_selectedIndex == 0)
        return;
    const auto &model = shownList().at(indexPath.row);
    if (!model.isAttendance)
        return;
    auto *nav = navigationController();
    if (!nav)
        return;
    // Both groups hand over the date, id and name, but the id and name go under different keys for
    // pupils and teachers.
    const auto arguments = pupils()
        ? QVariantMap{{QStringLiteral("attendanceDate"), m_choseDate},
                      {QStringLiteral("studentName"), model.stuOrTeacherName},
                      {QStringLiteral("studentId"), model.stuOrTeacherId}}
        : QVariantMap{{QStringLiteral("attendanceDate"), m_choseDate},
                      {QStringLiteral("teacherId"), model.stuOrTeacherId},
                      {QStringLiteral("teacherName"), model.stuOrTeacherName}};
    nav->pushViewController(ScreenRegistry::make(pupils() ? QStringLiteral("LQCheckInfoViewController")
                                                          : QStringLiteral("LQMeAttendanceInfoViewController"),
                                                 arguments),
                            true);
}

void DayAttendanceOverview::retroActiveBtnClicked(int tag)
{
    // The tag is the row from the time the cell was built, so it is checked against the list as it
    // is now.
    if (tag < 0 || tag >= m_absent.size())
        return;
    // From here on the id stands for the person, because indexes shift as soon as somebody else is
    // signed in.
    const auto id = m_absent.at(tag).stuOrTeacherId;
    QPointer<DayAttendanceOverview> self(this);
    // A reply that comes after the day or the class changed is for lists no
    // longer shown: it is dropped.
    const int dayState = m_dayState;
    // Checked against m_dayState and not m_generation: a mere refresh of the same day must not
    // discard the reply, and signedIn() can cope with reloaded lists.
    auto success = [self, id, dayState] {
        if (self && dayState == self->m_dayState)
            self->signedIn(id);
    };
    auto failure = [self, dayState](const platform::Error &error) {
        if (!self || dayState != self->m_dayState)
            return;
        self->showMessageWithHUD(error.domain);
        // The rows come again with "签到" ready for another try.
        self->tableView()->reloadData();
    };
    if (pupils())
        AttendanceSystemService::retroactiveWithStudentId(id, m_choseDate, success, failure);
    else
        AttendanceSystemService::retroactiveWithTeacherId(id, m_choseDate, success, failure);
}

void DayAttendanceOverview::signedIn(const QString &id)
{
    // The lists may have been reloaded since the tap: find the person by id.
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_absent.size(); ++i) {
        if (m_absent.at(i).stuOrTeacherId == id)
            index = i;
    }
    QString name;
    if (index >= 0) {
        // The person moves from one list to the other without a new load, with the record filled
        // in here. With 3 absent and 7 present the lists become 2 and 8, and the rate goes from
        // 70% to 80%.
        auto model = m_absent.takeAt(index);
        model.isAttendance = true;
        model.recordTime = NSDateUtils::stringYearMonthDayHourMinuteSecond(DateClock::now());
        model.machineType = AttendanceRecordCodes::kElectron;
        model.type = AttendanceRecordCodes::kEntered;
        name = model.stuOrTeacherName;
        m_present.append(model);
        // m_all holds copies, so it has to be put together again or the whole list would still
        // show the person as absent.
        rebuildAll();
    } else {
        // A refresh during the request may already have listed the person as present. Nothing has
        // to move then, and only the name for the message is looked up.
        for (const auto &model : m_present) {
            if (model.stuOrTeacherId == id)
                name = model.stuOrTeacherName;
        }
    }
    tableView()->reloadData();
    showMessageWithHUD((pupils() ? QStringLiteral("您已经为%1的签到") : QStringLiteral("您已经为%1签到")).arg(name));
}

void DayAttendanceOverview::askForLeaveBtnClicked()
{
    if (auto *nav = navigationController())
        nav->pushViewController(ScreenRegistry::make(pupils() ? QStringLiteral("ApplicationRecordsViewController")
                                                              : QStringLiteral("TeacherApplicationRecordViewController")),
                                true);
}

void DayAttendanceOverview::lookMonthAttendanceDate()
{
    if (auto *nav = navigationController())
        nav->pushViewController(ScreenRegistry::make(pupils() ? QStringLiteral("MonthAttendanceViewController")
                                                              : QStringLiteral("TeacherMonthAttendanceViewController"),
                                                     {{QStringLiteral("classId"), m_attendanceClassID}}),
                                true);
}

void DayAttendanceOverview::disagreeOrAgreeBtnClicked(ApplicationsCell *cell, bool agree)
{
    // Looked up at the time of the tap, because an earlier decision may have removed a row above
    // and shifted this one.
    const auto path = tableView()->indexPathForCell(cell);
    if (path.section != 0 || path.row < 0 || path.row >= m_applications.size())
        return;
    // A copy and not a reference: the reply still needs the id and the name after m_applications
    // may have been replaced.
    const auto record = m_applications.at(path.row);
    QPointer<DayAttendanceOverview> self(this);
    // The callbacks check only that the screen still exists. Pending requests do not belong to the
    // day shown, so a step to another day meanwhile does not make the reply stale.
    AttendanceSystemService::agreeOrDisagreeWithAskForLeaveId(
        record.askForLeaveId, agree, QString(),
        [self, record, agree] {
            if (!self)
                return;
            // Removed by id: the list may have been reloaded while the decision travelled.
            self->m_applications.removeIf([&record](const ApplicationsModel &m) { return m.askForLeaveId == record.askForLeaveId; });
            self->tableView()->reloadData();
            self->showMessageWithHUD((agree ? QStringLiteral("您已经同意了%1的请假") : QStringLiteral("您没有同意%1的请假"))
                                         .arg(record.askName));
        },
        [self](const platform::Error &error) {
            // The request stays in the list after a failure, since only the success callback
            // removes it.
            if (self)
                self->showMessageWithHUD(error.domain);
        });
}
