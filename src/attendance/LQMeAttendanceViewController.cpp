/*
 * Builds one header view of three stacked sections, attendance, month rate and leave, and fills it
 * from two server requests. viewDidLoad creates the widgets first, then loadData sends both
 * requests; the record reply sets texts and section heights, while the rate reply changes only the
 * rate and its two labels. The section heights are the shared layout state: code that changes one
 * must call layoutPass afterwards, which restacks the sections and hands the header back to the
 * table. The arrow and leave buttons push other screens by class name.
 */
#include "attendance/LQMeAttendanceViewController.h"

#include "ui/ScreenRegistry.h"
#include "attendance/AttendanceLook.h"
#include "attendance/AttendanceRecordCodes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "util/NSDateUtils.h"

#include <QLabel>
#include <QPushButton>

using AttendanceLook::rgb;

namespace {

const QString kTitle = QStringLiteral("我的考勤");
const QString kFetching = QStringLiteral("正在获取");
const QString kRatePrefix = QStringLiteral("本月至今出勤率%1");

QLabel *label(QWidget *parent, const QRect &frame, int size, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = AttendanceLook::plainLabel(parent, size, color, alignment);
    l->setGeometry(frame);
    return l;
}

QWidget *box(QWidget *parent, const QColor &color)
{
    // A plain child QWidget does not paint its palette background by default, so both the fill
    // flag and the Window colour are needed.
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    return w;
}

void setRound(QLabel *l, const QString &text, const QColor &background, int radius)
{
    l->setText(text);
    // The sheet replaces the previous one whole, so the white text colour is repeated on each
    // call. A circle needs a radius of half the side: 20 for the 40 by 40 status label, 50 for the
    // 100 by 100 rate label.
    l->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:%2px;").arg(background.name()).arg(radius));
}

void push(platform::ViewController *from, const QString &className, const QVariantMap &arguments = {})
{
    // Without a navigation controller the push is silently skipped and the target screen is not
    // created.
    if (auto *nav = from->navigationController())
        nav->pushViewController(ScreenRegistry::make(className, arguments), true);
}

} // namespace

LQMeAttendanceViewController::LQMeAttendanceViewController()
{
    setPageName(kTitle);
}

LQMeAttendanceViewController::~LQMeAttendanceViewController()
{
    // Ends the registration that viewDidLoad made with the same observer pointer.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LQMeAttendanceViewController::viewDidLoad()
{
    AttendanceTableScreen::viewDidLoad();
    setTitleMessage(kTitle);
    // The label pointers are null until buildViews has run, and both the lines below and the
    // request callbacks write through them, so it has to come first.
    buildViews();
    m_cornerL->setText(QStringLiteral("0%"));
    m_percentL->setText(kRatePrefix.arg(QStringLiteral("0%")));
    loadData();
    QPointer<LQMeAttendanceViewController> self(this);
    // Each such notification sends both requests again. The block holds a QPointer, so a call
    // after the screen is destroyed does nothing.
    platform::NotificationCenter::defaultCenter().addObserver(this, kCheckVacationNotification,
                                                             [self](const platform::Notification &) {
                                                                 if (self)
                                                                     self->loadData();
                                                             });
}

// Makes a section with a 40 pixel title bar and an arrow button, parented to m_header, which must
// already exist. Callers put their content at y = 41, leaving a one pixel strip of background
// under the bar, and layoutPass sizes the section later. titleLabel may be null; otherwise it
// receives the label so the title can change afterwards.
QWidget *LQMeAttendanceViewController::sectionView(const QString &title, int titleWidth, QLabel **titleLabel,
                                                   std::function<void()> action)
{
    const int w = int(AttendanceLook::screenWidth());
    auto *section = box(m_header, AttendanceLook::background());
    auto *bar = box(section, Qt::white);
    bar->setGeometry(0, 0, w, 40);
    auto *t = label(bar, QRect(10, 0, titleWidth, 40), 15, Qt::darkGray);
    t->setText(title);
    if (titleLabel)
        *titleLabel = t;
    auto *arrow = new QPushButton(bar);
    arrow->setObjectName(QStringLiteral("arrow"));
    arrow->setGeometry(w - 50, 0, 40, 40);
    arrow->setFlat(true);
    // A flat button with neither icon nor text would be invisible, so a null image falls back to a
    // text arrow.
    const auto icon = platform::imageNamed(QStringLiteral("check_right1_icon"));
    if (icon.isNull())
        arrow->setText(QStringLiteral(">"));
    else
        arrow->setIcon(QPixmap::fromImage(icon));
    // With this as the context object the connection ends with the screen, which the actions
    // capture as a bare pointer.
    connect(arrow, &QPushButton::clicked, this, std::move(action));
    return section;
}

void LQMeAttendanceViewController::buildViews()
{
    const int w = int(AttendanceLook::screenWidth());
    m_header = box(nullptr, AttendanceLook::background());

    m_checkInfoView = sectionView(QStringLiteral("考勤"), 180, &m_titleL, [this] { checkBtnClick(); });
    m_checkView = box(m_checkInfoView, Qt::white);
    // The photo view and the roll-call view both start at the origin of m_checkView and overlap;
    // recordReplied shows one and hides the other by machine type.
    m_physicsView = box(m_checkView, Qt::white);
    m_physicsView->setGeometry(0, 0, w, int(w / 1.5));
    m_physicsImg = new platform::ImageView(m_physicsView);
    m_physicsImg->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_physicsImg->setGeometry(0, 0, w, int(w / 1.5));
    m_physicsImg->setImage(platform::imageNamed(QStringLiteral("londing_talvern_bg")));
    auto *badge = box(m_physicsView, QColor(0, 0, 0, 90));
    // Sits in the photo's lower right corner: for w = 375 the photo is 250 high and the badge
    // starts at x = 295, y = 210.
    badge->setGeometry(w - 80, int(w / 1.5) - 40, 80, 40);
    m_physicsTimeL = label(badge, QRect(0, 0, 70, 40), 15, Qt::white, Qt::AlignRight | Qt::AlignVCenter);
    m_electronView = box(m_checkView, Qt::white);
    m_electronView->setGeometry(0, 0, w, 80);
    m_inputImg = new platform::ImageView(m_electronView);
    m_inputImg->setGeometry(10, 10, 60, 60);
    m_inputImg->setCornerRadius(30);
    m_inputImg->setImage(platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_inputNameL = label(m_electronView, QRect(78, 18, 120, 21), 14, rgb(233, 74, 80));
    m_inputTimeL = label(m_electronView, QRect(78, 39, 140, 21), 13, Qt::lightGray);
    m_inputStatusL = label(m_electronView, QRect(w - 50, 20, 40, 40), 16, Qt::white, Qt::AlignCenter);
    setRound(m_inputStatusL, QStringLiteral("入"), rgb(235, 200, 80), 20);

    m_statiscsInfoView = sectionView(QStringLiteral("出勤"), 120, nullptr, [this] { statiscsBtnClick(); });
    auto *rateView = box(m_statiscsInfoView, Qt::white);
    rateView->setGeometry(0, 41, w, 180);
    m_cornerL = label(rateView, QRect(40, 40, 100, 100), 18, Qt::white, Qt::AlignCenter);
    setRound(m_cornerL, QStringLiteral("0%"), rgb(83, 131, 53), 50);
    m_percentL = label(rateView, QRect(160, 60, w - 160, 40), 16, Qt::darkGray);
    auto *motto = label(rateView, QRect(160, 100, w - 160, 40), 15, Qt::darkGray);
    motto->setText(QStringLiteral("教书育人，快乐人生!"));

    m_vacationInfoView = sectionView(QStringLiteral("请假"), 120, nullptr, [this] { vacationBtnClick(); });
    m_vacationVw = box(m_vacationInfoView, Qt::white);
    // The labels of this area start with empty frames because their places depend on the height of
    // the reason; recordReplied sets them when a leave request arrives.
    m_timeAreaL = label(m_vacationVw, QRect(), 15, Qt::darkGray);
    m_reasonL = label(m_vacationVw, QRect(), 15, Qt::darkGray, Qt::AlignLeft | Qt::AlignTop);
    m_reasonL->setWordWrap(true);
    m_statsL = label(m_vacationVw, QRect(), 15, rgb(83, 131, 53), Qt::AlignRight | Qt::AlignVCenter);
    m_statsL->setText(QStringLiteral("待审核/已同意"));
    m_custodianL = label(m_vacationVw, QRect(), 15, Qt::darkGray);
    m_vacationFoot = box(m_vacationInfoView, Qt::white);
    m_pleaseBtn = new QPushButton(QStringLiteral("我要请假"), m_vacationFoot);
    m_pleaseBtn->setGeometry((w - 120) / 2, 20, 120, 40);
    // A single arg call fills both %1 markers, so text and border share one colour.
    m_pleaseBtn->setStyleSheet(QStringLiteral("QPushButton { color:%1; border:1px solid %1; border-radius:6px; "
                                              "background:white; font-size:15px; }")
                                   .arg(rgb(83, 131, 53).name()));
    connect(m_pleaseBtn, &QPushButton::clicked, this, [this] { pleaseBtnCLick(); });
    // Both variable heights are still 0, so this first pass shows only the rate section, 225 high.
    layoutPass();
}

// Sends the record and rate requests side by side. They may finish in either order, since their
// replies write to different widgets. Only the record request drives the progress display and
// reports errors; a failed or refused rate request leaves the last shown rate in place.
void LQMeAttendanceViewController::loadData()
{
    auto *hud = AttendanceLook::showProgress(this, kFetching);
    // The progress view may be gone before the reply comes, so the callbacks test a guarded
    // pointer.
    QPointer<platform::ProgressHUD> guardHud(hud);
    QPointer<LQMeAttendanceViewController> self(this);
    post(kRecordAction, {},
         [self, guardHud](qint64 status, const QJsonObject &reply) {
             if (guardHud)
                 guardHud->hide(false);
             self->recordReplied(status, reply);
         },
         [self, guardHud](const platform::Error &error) {
             if (guardHud)
                 guardHud->hide(true, 500);
             self->recordFailed(error);
         });
    post(kRateAction, {}, [self](qint64 status, const QJsonObject &reply) {
        if (status != 1)
            return;
        // The conversion accepts the rate as a JSON string or a number; a successful reply without
        // the field shows 0%.
        const auto rate = reply.contains(QStringLiteral("rate")) ? reply.value(QStringLiteral("rate")).toVariant().toString()
                                                                  : QStringLiteral("0%");
        self->m_rate = rate;
        self->m_cornerL->setText(rate);
        self->m_percentL->setText(kRatePrefix.arg(rate));
    }, [](const platform::Error &) {});
}

// Shows the error, hides the attendance section and cuts the leave section down to its bar and
// button: 41 down to the content plus 80 for m_vacationFoot gives 121.
void LQMeAttendanceViewController::recordFailed(const platform::Error &error)
{
    showMessageWithHUD(error.domain);
    const int w = int(AttendanceLook::screenWidth());
    m_checkHeight = 0;
    m_vacaContentHeight = 0;
    m_vacationHeight = 121;
    m_vacationVw->setGeometry(0, 41, w, 0);
    m_vacationFoot->setGeometry(0, 41, w, 80);
    layoutPass();
}

void LQMeAttendanceViewController::recordReplied(qint64 status, const QJsonObject &reply)
{
    const int w = int(AttendanceLook::screenWidth());
    // An absent field reads as an empty string, and a number is turned into text, so the
    // comparisons below need no type checks.
    const auto text = [&reply](const char *key) { return reply.value(QLatin1String(key)).toVariant().toString(); };
    if (status != 1) {
        // The leave button stays reachable whatever the server answered.
        m_vacaContentHeight = 0;
        m_vacationHeight = 121;
        m_vacationVw->setGeometry(0, 41, w, 0);
        m_vacationFoot->setGeometry(0, 41, w, 80);
        layoutPass();
        return;
    }
    m_machineType = text("machineType");
    if (m_machineType.isEmpty()) {
        m_checkHeight = 0;
    } else if (m_machineType == AttendanceRecordCodes::kTalvern || m_machineType == AttendanceRecordCodes::kVelmorant) {
        // The photo takes w / 1.5 below the first 41 pixels and 4 more remain as a gap: w = 375
        // gives 250 + 45 = 295.
        m_checkHeight = w / 1.5 + 45;
        m_checkView->setGeometry(0, 41, w, int(w / 1.5));
        m_titleL->setText(QStringLiteral("拍照"));
        m_physicsView->show();
        m_electronView->hide();
    } else if (m_machineType == AttendanceRecordCodes::kElectron) {
        // 41 down to the content, 81 for the row and a gap of 3 make 125.
        m_checkHeight = 125;
        m_checkView->setGeometry(0, 41, w, 81);
        m_titleL->setText(QStringLiteral("点名"));
        m_electronView->show();
        m_physicsView->hide();
    }
    const auto type = text("type");
    if (type == AttendanceRecordCodes::kLeft)
        setRound(m_inputStatusL, QStringLiteral("离园"), rgb(172, 241, 80), 20);
    else if (type == AttendanceRecordCodes::kEntered)
        setRound(m_inputStatusL, QStringLiteral("入园"), rgb(235, 200, 80), 20);
    // The audit state is written before isPass is read further down, so a decision wins: isAudit Y
    // with isPass N ends as "不同意".
    const auto isAudit = text("isAudit");
    if (isAudit == QLatin1String("Y"))
        m_statsL->setText(QStringLiteral("已审核"));
    else if (isAudit == QLatin1String("N"))
        m_statsL->setText(QStringLiteral("未审核"));
    // The presence of the key decides, not its value, so an empty reason still shows the leave
    // period.
    if (reply.contains(QStringLiteral("reason"))) {
        const auto shown = [](const QString &time) { return AttendanceLook::reformat(time, QStringLiteral("MM-dd HH:mm")); };
        m_reasonL->setText(QStringLiteral("事由:  %1").arg(text("reason")));
        m_timeAreaL->setText(QStringLiteral("请假时段: %1 ~ %2").arg(shown(text("startTime")), shown(text("endTime"))));
        m_timeAreaL->setGeometry(10, 0, w - 20, 30);
        // Measured on the full label text, prefix included, with the label's own font size 15 and
        // width w - 20. These must change together, or the wrapped text no longer fits its frame.
        m_vacaContentHeight = AttendanceLook::textHeight(m_reasonL->text(), 15, w - 20);
        const int h = int(m_vacaContentHeight);
        m_reasonL->setGeometry(10, 30, w - 20, h);
        // Everything under the reason moves with its height. For h = 36 the white area spans 41 to
        // 143, the button area 144 to 224, and the section height is 36 + 188 = 224.
        m_vacationHeight = m_vacaContentHeight + 188;
        m_vacationVw->setGeometry(0, 41, w, h + 66);
        m_vacationFoot->setGeometry(0, h + 108, w, 80);
        m_statsL->setGeometry(w - 110, h + 30, 100, 36);
        m_custodianL->setGeometry(10, h + 30, w - 120, 36);
    } else {
        m_vacaContentHeight = 0;
        m_vacationHeight = 121;
        m_vacationVw->setGeometry(0, 41, w, 0);
        m_vacationFoot->setGeometry(0, 41, w, 80);
    }
    const auto isPass = text("isPass");
    if (isPass == QLatin1String("Y"))
        m_statsL->setText(QStringLiteral("同意"));
    else if (isPass == QLatin1String("N"))
        m_statsL->setText(QStringLiteral("不同意"));
    const auto approver = text("nickByAuditUserId");
    // The heights are final here; the texts and photos set below go into frames that do not depend
    // on them.
    layoutPass();
    // A recordTime that cannot be parsed blanks both time labels. The photo and roll-call widgets
    // are both filled, though at most one view is wanted.
    const auto time = NSDateUtils::dateFromString(text("recordTime"));
    m_inputNameL->setText(text("directorName"));
    m_inputTimeL->setText(time.isValid() ? NSDateUtils::stringWithFormat(time, QStringLiteral("aaa hh:mm")) : QString());
    m_physicsTimeL->setText(time.isValid() ? NSDateUtils::stringWithFormat(time, QStringLiteral("H:mm")) : QString());
    m_custodianL->setText(approver.isEmpty() ? QString() : QStringLiteral("审批人: %1").arg(approver));
    AttendanceLook::loadPhoto(m_inputImg, text("directorPhotoPath"), QStringLiteral("teacherholderImage"));
    AttendanceLook::loadPhoto(m_physicsImg, text("photoPath"), QStringLiteral("londing_talvern_bg"));
}

// Stacks the sections by running sums: heights 295, 225 and 121 put the rate at y = 295, the leave
// section at y = 520 and make the header 641 high. A section of height 0 is hidden.
void LQMeAttendanceViewController::layoutPass()
{
    const int w = int(AttendanceLook::screenWidth());
    m_checkInfoView->setGeometry(0, 0, w, int(m_checkHeight));
    m_checkInfoView->setVisible(m_checkHeight > 0);
    m_statiscsInfoView->setGeometry(0, int(m_checkHeight), w, int(m_statiscsHeight));
    m_vacationInfoView->setGeometry(0, int(m_checkHeight + m_statiscsHeight), w, int(m_vacationHeight));
    m_vacationInfoView->setVisible(m_vacationHeight > 0);
    m_header->setGeometry(0, 0, w, int(m_checkHeight + m_statiscsHeight + m_vacationHeight));
    // The resized header is given to the table on every pass and the table reloaded, so changed
    // heights are taken up.
    tableView()->setTableHeaderView(m_header);
    tableView()->setTableFooterView(new QWidget);
    tableView()->reloadData();
}

void LQMeAttendanceViewController::checkBtnClick()
{
    // The day travels as text under the attendanceDate key; the other pushes carry no arguments.
    push(this, QStringLiteral("LQMeAttendanceInfoViewController"),
         {{QStringLiteral("attendanceDate"), NSDateUtils::stringYearMonthDayWithDate()}});
}

void LQMeAttendanceViewController::statiscsBtnClick()
{
    push(this, QStringLiteral("LQMeAttendanceStatiscisViewController"));
}

void LQMeAttendanceViewController::vacationBtnClick()
{
    push(this, QStringLiteral("LQMeVacationInfoViewController"));
}

void LQMeAttendanceViewController::pleaseBtnCLick()
{
    push(this, QStringLiteral("LQMeAskVacationViewController"));
}
