/*
 * Shows a class's weekly course plan as a table with one section per weekday. A pull on the
 * refresh header or a choice in the title leads to downloadDate(), which empties the old plan,
 * asks the server and, on a usable reply, sorts the courses into m_outModelArray. The table
 * methods read only that array and m_hasPlan, so both must be set before reloadData(). If a plan
 * fails to arrive, the table is emptied and a placeholder gives the reason. A generation number
 * ties each reply to the latest request.
 */
#include "menus/LQScheduleViewController.h"

#include "menus/MenuSupport.h"
#include "ui/ClassChooserTitle.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/UIScreenBounds.h"
#include "util/DateClock.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QLabel>
#include <QRandomGenerator>

#include <algorithm>

namespace {

const QString kSchedulePageName = QStringLiteral("周计划表");

} // namespace

LQScheduleCell::LQScheduleCell()
    : platform::TableViewCell(Style::Default, kIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    m_scheduleLabel = new QLabel(contentView());
    m_scheduleLabel->setTextFormat(Qt::PlainText);
    m_scheduleLabel->setFont(UIScreenBounds::systemFont(16));
    m_scheduleLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    m_afternoonLabel = new QLabel(contentView());
    m_afternoonLabel->setTextFormat(Qt::PlainText);
    m_afternoonLabel->setFont(UIScreenBounds::systemFont(13));
    m_afternoonLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_afternoonLabel->setStyleSheet(QStringLiteral("color: #888888;"));
}

// The height test comes first: a 568 x 320 screen gets 34, a 375 x 667 one 44 and a 414 x 736 one
// 54.
int LQScheduleCell::rowHeight()
{
    if (UIScreenBounds::height() <= 320)
        return 34;
    return UIScreenBounds::width() < 414 ? 44 : 54;
}

void LQScheduleCell::setCourse(const CourseModel &course)
{
    // Both values go into a single arg() call, which fills the places in one pass; a teacher's
    // name that contains %2 is therefore left as it is.
    m_scheduleLabel->setText(QStringLiteral("    %1 : 《%2》").arg(course.teacherName, course.courseName));
    m_afternoonLabel->setText(QStringLiteral("    %1~%2").arg(course.startTime, course.endTime));
    // The split between the two labels depends on the width of the times just set, so it is worked
    // out again for each course.
    layoutSubviews();
}

void LQScheduleCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    // The times keep their whole width (a narrow phone cut their start),
    // the course has the rest; the times' leading blanks only keep them off
    // the course and give way first.
    const QRect area = contentView()->rect();
    constexpr int kRightMargin = 12;
    const QString times = m_afternoonLabel->text().trimmed();
    // Measured without the leading blanks, plus 6 to spare, and never more than half the row. In a
    // row 375 wide, times 80 wide take 86 and leave the course 375 - 12 - 86 = 277; times 200 wide
    // are held to 187.
    const int timesWidth = std::min(m_afternoonLabel->fontMetrics().horizontalAdvance(times) + 6, area.width() / 2);
    const int courseWidth = std::max(0, area.width() - kRightMargin - timesWidth);
    m_scheduleLabel->setGeometry(0, 0, courseWidth, area.height());
    m_afternoonLabel->setGeometry(courseWidth, 0, area.width() - kRightMargin - courseWidth, area.height());
}

LQScheduleViewController::LQScheduleViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kSchedulePageName, ScreenShowing::From::WillAppear);
}

int LQScheduleViewController::todaySection()
{
    const int weekday = DateClock::now().date().dayOfWeek(); // 1 Monday … 7 Sunday
    // Table sections count from 0, so Wednesday, weekday 3, is section 2. This matches the order
    // of m_weekStrArray.
    return weekday - 1;
}

void LQScheduleViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_weekStrArray = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                      QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    m_classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    // The names and the classes come from two separate stores but are used by position: entry n of
    // the names has to stand for entry n of m_classes. The callback checks the index because the
    // lists may differ in length; past the end, the class stays as it was and is loaded again.
    const QStringList names = platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey);
    m_chooser = new ClassChooserTitle(names, kTitle, [this](int index) {
        if (index < m_classes.size())
            m_scheduleClassID = m_classes.at(index).classId;
        // Hides a message left by the former class while the new one loads.
        showPlaceholder(false);
        downloadDate();
    });
    navigationItem()->setTitleView(m_chooser);
    setShowLeft(true);
    setShowRight(false);

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::SingleLine);
    m_tableView->setAllowsSelection(false);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // cellForRowAtIndexPath() casts whatever comes back under this identifier to LQScheduleCell,
    // so the factory must create exactly that type.
    m_tableView->registerCellFactory(LQScheduleCell::kIdentifier, [] { return new LQScheduleCell; });
    m_header = m_tableView->setRefreshHeader([this] { downloadDate(); });
    resizeEvent(nullptr);
    // There is no direct call of downloadDate() here; the first load relies on the header running
    // its handler. It comes last, when table, header and geometry are ready.
    m_header->beginRefreshing();
}

void LQScheduleViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_tableView)
        m_tableView->setGeometry(contentRect());
    if (m_emptyPromptView)
        m_emptyPromptView->resetFrame(contentRect());
}

// Creates the view on first need, so hiding one that was never shown does nothing. An empty `text`
// falls back to kEmptyPrompt.
void LQScheduleViewController::showPlaceholder(bool shown, const QString &text)
{
    if (shown && !m_emptyPromptView) {
        m_emptyPromptView = new LQEmptyPromptView(this);
        m_emptyPromptView->resetFrame(contentRect());
    }
    if (shown)
        m_emptyPromptView->setPromptContent(text.isEmpty() ? kEmptyPrompt : text);
    if (m_emptyPromptView) {
        m_emptyPromptView->setVisible(shown);
        // Puts the message above the table, which fills the same rectangle.
        if (shown)
            m_emptyPromptView->raise();
    }
}

void LQScheduleViewController::endRefreshing()
{
    m_refreshing = false;
    m_header->endRefreshing();
}

// Loads the plan of m_scheduleClassID. Needs the table and header from viewDidLoad(), as both are
// used without a check.
void LQScheduleViewController::downloadDate()
{
    // The three are reset together, so the data source reports no sections until a new plan is in.
    m_modelArray.clear();
    m_outModelArray = {};
    m_hasPlan = false;
    // The stored class is only a fallback for the first load; once an id is set, by this line or
    // by the chooser, it stays until another class is chosen.
    if (m_scheduleClassID.isEmpty())
        m_scheduleClassID = platform::UserDefaults::standard().string(MenuSupport::kClassIdKey);
    if (m_scheduleClassID.isEmpty()) {
        showPlaceholder(true);
        // No request goes out on this path, so the header has to be stopped here or it would go on
        // spinning.
        endRefreshing();
        m_tableView->reloadData();
        return;
    }
    m_refreshing = true;
    // If class A is asked for as generation 1 and class B as 2, a late answer for A finds 1 != 2
    // and is ignored. It does not stop the header either, as that still waits for B.
    const quint64 generation = ++m_generation;
    QPointer<LQScheduleViewController> self(this);
    LQHttpDownload::download(
        QStringLiteral("courseRel_findByClassId.action"),
        {{QStringLiteral("classId"), m_scheduleClassID}, {QStringLiteral("dayIndex"), QString()}},
        [self, generation](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            // A reply for a class no longer shown is dropped.
            if (!self || generation != self->m_generation)
                return;
            self->endRefreshing();
            const qint64 status = LQHttpDownload::statusOf(json);
            const QJsonObject reply = json.object();
            // A plan that did not come says why, in the placeholder too: its
            // own text is for a class without a plan.
            if (error) {
                // The lists were emptied when the request started; the reload takes the former
                // rows off the screen. The other failure branches do the same.
                self->m_tableView->reloadData();
                self->showMessageWithHUD(error->domain);
                self->showPlaceholder(true, error->domain);
            } else if (status != 1) {
                const auto why = OCServiceStatusCode::descriptionWithCode(status);
                self->m_tableView->reloadData();
                self->showMessageWithHUD(why);
                self->showPlaceholder(true, why);
            } else if (!reply.contains(QStringLiteral("courseRels"))) {
                // Status 1 without the list means that there is no plan. A list that is present
                // but empty counts as a plan: it gives seven day headers without rows.
                self->m_tableView->reloadData();
                self->showMessageWithHUD(kNoPlan);
                self->showPlaceholder(true);
            } else {
                for (const auto &value : reply.value(QStringLiteral("courseRels")).toArray()) {
                    if (value.isObject())
                        self->m_modelArray.append(platform::RecordMapper::fromJson<CourseModel>(value.toObject()));
                }
                // Blank names are filled in before the week is built from m_modelArray, so the
                // rows never have to deal with empty text.
                for (auto &course : self->m_modelArray) {
                    if (course.teacherName.isEmpty())
                        course.teacherName = QStringLiteral("暂无老师");
                    if (course.className.isEmpty())
                        course.className = QStringLiteral("暂无班级");
                    if (course.courseName.isEmpty())
                        course.courseName = QStringLiteral("暂无课程");
                }
                self->m_outModelArray = CourseModel::getAttendanceDayArray(CourseModel::getdaydayArray(self->m_modelArray));
                self->m_hasPlan = true;
                // A plan that arrives takes the place of an earlier placeholder.
                self->showPlaceholder(false);
                self->m_tableView->reloadData();
            }
        });
}

int LQScheduleViewController::numberOfSectionsInTableView(platform::TableView *)
{
    // A plan always has seven sections, so days without courses keep their header.
    return m_hasPlan ? 7 : 0;
}

int LQScheduleViewController::numberOfRowsInSection(platform::TableView *, int section)
{
    // The range check protects the array access, as operator[] does not test its index.
    return m_hasPlan && section >= 0 && section < 7 ? int(m_outModelArray[size_t(section)].size()) : 0;
}

platform::TableViewCell *LQScheduleViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                         const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQScheduleCell *>(tableView->dequeueReusableCell(LQScheduleCell::kIdentifier, indexPath));
    // Relies on the table asking only for rows that numberOfRowsInSection() has announced; there
    // is no check of its own.
    cell->setCourse(m_outModelArray[size_t(indexPath.section)].at(indexPath.row));
    return cell;
}

qreal LQScheduleViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return LQScheduleCell::rowHeight();
}

qreal LQScheduleViewController::heightForHeaderInSection(platform::TableView *, int)
{
    // The same 44 is used for the header widget and its tint below; change them together.
    return 44;
}

QWidget *LQScheduleViewController::viewForHeaderInSection(platform::TableView *, int section)
{
    const int width = UIScreenBounds::width();
    auto *header = new QWidget;
    header->resize(width, 44);
    header->setAttribute(Qt::WA_StyledBackground);
    // value() yields an empty string for a section out of range, where at() would assert.
    auto *dayLabel = new QLabel(QStringLiteral("周%1").arg(m_weekStrArray.value(section)), header);
    dayLabel->setGeometry(5, 2, 50, 40);
    dayLabel->setFont(UIScreenBounds::systemFont(16));
    // Today is worked out when the header is built, so after midnight the mark moves only once the
    // headers are built again.
    if (section == todaySection()) {
        header->setObjectName(QStringLiteral("todayHeader"));
        // The selector by object name confines the background to the header; a bare rule would be
        // inherited by the labels on it.
        header->setStyleSheet(QStringLiteral("QWidget#todayHeader{background: #ff9500;}"));
        dayLabel->setStyleSheet(QStringLiteral("color: white;"));
        auto *dateLabel = new QLabel(DateClock::now().toString(QStringLiteral("yyyy/MM/dd")), header);
        dateLabel->setObjectName(QStringLiteral("todayDate"));
        dateLabel->setGeometry(width / 2 - 60, 2, 120, 40);
        dateLabel->setAlignment(Qt::AlignCenter);
        dateLabel->setStyleSheet(QStringLiteral("color: white;"));
        auto *todayLabel = new QLabel(QStringLiteral("今天"), header);
        todayLabel->setObjectName(QStringLiteral("todayMark"));
        todayLabel->setGeometry(width - 50, 2, 50, 40);
        todayLabel->setStyleSheet(QStringLiteral("color: white;"));
    } else {
        header->setObjectName(QStringLiteral("dayHeader"));
        header->setStyleSheet(QStringLiteral("QWidget#dayHeader{background: white;}"));
        auto *tint = new QWidget(header);
        tint->setAttribute(Qt::WA_StyledBackground);
        tint->setGeometry(0, 0, width, 44);
        auto *random = QRandomGenerator::global();
        // Hue is free, while saturation and value start at 0.5 and are capped at 1.0: a draw of 64
        // gives 0.75, a draw of 200 would give 1.28 and becomes 1.0. The colour is drawn anew each
        // time a header is built.
        const QColor colour = QColor::fromHsvF(random->bounded(256) / 256.0,
                                               std::min(1.0, 0.5 + random->bounded(256) / 256.0),
                                               std::min(1.0, 0.5 + random->bounded(256) / 256.0), 0.1);
        // Only red, green and blue are taken from the colour; its opacity is written out as 26 of
        // 255, about a tenth.
        tint->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 26);")
                                .arg(colour.red())
                                .arg(colour.green())
                                .arg(colour.blue()));
        // The tint was created after the day label and would lie over it; lowering it puts it
        // behind the text, whose transparent background lets it show through.
        tint->lower();
        dayLabel->setStyleSheet(QStringLiteral("color: #333333; background: transparent;"));
    }
    return header;
}
