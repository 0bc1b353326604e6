/*
 * Shows the live lessons as cover rows and sends a tapped row to the page that fits the lesson's
 * present state. viewDidLoad builds the table first, then gives a LiveListPager a set of
 * callbacks; records arrive through takeItems in m_liveList, which the data source methods read. A
 * tap asks the server for that lesson's times, classify turns them into a number from 0 to 3, and
 * openLesson picks the page from it. m_tapGeneration ties these steps together, so that an answer
 * overtaken by a later tap opens nothing.
 */
#include "live/stream/LQEducateLiveRadioViewController.h"

#include "live/LiveListPager.h"
#include "live/LiveLook.h"
#include "live/classroom/LQLivePlayerLandViewController.h"
#include "live/stream/LQLivePlayerViewController.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/UIScreenBounds.h"
#include "util/NSDateFormatterCategory.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A time the list cannot read counts as the start of 1970.
QDateTime readTime(const QString &text)
{
    const QDateTime time = NSDateFormatterCategory::defaultDateFormatter().dateFromString(text);
    // The fallback is itself a valid time, so classify can compare it. An unreadable end beside a
    // start in our century gives start > end, hence 0; an unreadable start beside a future end
    // counts as on air.
    return time.isValid() ? time : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

// --- row -------------------------------------------------------------------------

LQEducateLiveRadioCell::LQEducateLiveRadioCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_nickImgView(new platform::ImageView(this))
    , m_nickLabel(livelook::plainLabel(this, 14, QColor(51, 51, 51)))
    , m_titLabel(livelook::plainLabel(this, 16, QColor(34, 34, 34)))
    , m_introLabel(livelook::plainLabel(this, 12, QColor(136, 136, 136)))
    , m_onlineCountLabel(new QLabel(this))
    , m_radioImgView(new platform::ImageView(this))
    , m_radioStatusLabel(livelook::plainLabel(this, 12, Qt::white))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    m_nickImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Half of the 36 by 36 square set in layoutSubviews, which makes the portrait a circle.
    m_nickImgView->setCornerRadius(18);
    m_nickImgView->setBorder(1, Qt::white);
    m_radioImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_onlineCountLabel->setTextFormat(Qt::RichText);
    m_onlineCountLabel->setFont(UIScreenBounds::systemFont(13));
    m_radioStatusLabel->setAlignment(Qt::AlignCenter);
}

// A null model is stored, but the labels and pictures stay as they were.
void LQEducateLiveRadioCell::setLiveRadioModel(const LQEducateLiveRadioModelPtr &model)
{
    m_liveRadioModel = model;
    if (!model)
        return;
    m_nickLabel->setText(model->livePerson);
    m_titLabel->setText(model->liveName);
    // "在线" in dark grey, 16 points; the count itself is a number, the rest fixed text.
    m_onlineCountLabel->setText(
        QStringLiteral("<span style=\"color:#555555;font-size:16px\">在线</span> <span style=\"color:#999999\">%1人</span>")
            .arg(qMax<qint64>(0, model->liveCount)));
    // A start on 5 March at 19:30 shows as 03-05 19:30. An unreadable one leaves the time blank;
    // readTime's fallback would show up here as 01-01.
    const QDateTime start = NSDateFormatterCategory::defaultDateFormatter().dateFromString(model->startTime);
    m_introLabel->setText(QStringLiteral("直播时间:%1").arg(start.isValid() ? start.toString(QStringLiteral("MM-dd HH:mm"))
                                                                           : QString()));
    // The badge follows the status sent with the list, while a tap works from times asked for
    // afresh, so the two can differ once a lesson has begun or ended since the list was loaded.
    const struct { const char *status; const char *text; QColor colour; } badges[] = {
        {"L", "直播中", QColor(225, 80, 84)}, {"N", "未开始", QColor(170, 170, 170)}, {"E", "已结束", QColor(85, 85, 85)}};
    for (const auto &badge : badges) {
        if (model->status == QLatin1String(badge.status)) {
            m_radioStatusLabel->setText(QString::fromUtf8(badge.text));
            m_radioStatusLabel->setStyleSheet(
                QStringLiteral("color: white; background: %1; border-radius: 10px;").arg(badge.colour.name()));
        }
    }
    m_nickImgView->setImageWithURL(livelook::livePicture(model->liveHead),
                                   platform::imageNamed(QStringLiteral("docator_headImg")));
    m_radioImgView->setImageWithURL(livelook::livePicture(model->livePhoto),
                                    platform::imageNamed(QStringLiteral("londing_talvern_bg")));
}

void LQEducateLiveRadioCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    // Taken from the screen width, as is the row height in configView, so that the two agree. On a
    // screen 390 wide the cover is 246 high and ends at 310, the title line runs from 318 to 342,
    // and the row is about 356 high.
    const int coverHeight = int((UIScreenBounds::width() - 20) / 1.5);
    m_nickImgView->setGeometry(10, 14, 36, 36);
    m_nickLabel->setGeometry(54, 14, w - 64, 18);
    m_introLabel->setGeometry(54, 34, w - 64, 16);
    m_radioImgView->setGeometry(10, 64, w - 20, coverHeight);
    // Sits 10 inside the cover's top left corner and shows above it because the constructor
    // creates the badge after the cover.
    m_radioStatusLabel->setGeometry(20, 74, 56, 20);
    // Ends at w - 120, exactly where the viewer count begins.
    m_titLabel->setGeometry(10, 64 + coverHeight + 8, w - 130, 24);
    m_onlineCountLabel->setGeometry(w - 120, 64 + coverHeight + 8, 110, 24);
    m_onlineCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// --- list -------------------------------------------------------------------------

LQEducateLiveRadioViewController::LQEducateLiveRadioViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
}

LQEducateLiveRadioViewController::~LQEducateLiveRadioViewController()
{
    // The table is a child widget and is deleted by the base class, after this class's members are
    // gone; without this it could still call back into them. It is null if viewDidLoad has not
    // run.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// The start belongs to the lesson and the end does not: from 19:00 to 20:00 the result is 1 at
// 18:59, 2 at 19:00 sharp and 3 at 20:00 sharp. Equal times go straight from 1 to 3.
int LQEducateLiveRadioViewController::classify(const QString &startTime, const QString &endTime, const QDateTime &now)
{
    // Checked before readTime, which would turn two missing times into 1970 and so report a lesson
    // that has ended.
    if (startTime.isEmpty() || endTime.isEmpty())
        return 0;
    const QDateTime start = readTime(startTime);
    const QDateTime end = readTime(endTime);
    if (start > end)
        return 0;
    if (now < start)
        return 1;
    if (now < end)
        return 2;
    return 3;
}

void LQEducateLiveRadioViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // Has to come first: the pager is constructed with m_tableView, and the callbacks below use it
    // too.
    configView();
    LiveListPager::Hooks hooks;
    hooks.count = [this] { return m_liveList.size(); };
    hooks.take = [this](const QJsonArray &items, bool replace) { takeItems(items, replace); };
    hooks.reload = [this] { m_tableView->reloadData(); };
    hooks.setLoading = [this](bool loading) { setIsLoading(loading); };
    hooks.showError = [this](const QString &message) { showMessageWithHUD(message); };
    // Lowers the flag raised by the pull below, so that a later load is not taken for a refresh in
    // takeItems.
    hooks.refreshAnswered = [this] { m_refreshing = false; };
    // Looks m_pager up when it is called, so it can be made and shared before the pager exists.
    const auto more = [this] { m_pager->loadMore(); };
    hooks.setFooterShown = [this, more](bool shown) { LiveListPager::showFooter(m_tableView, this, more, shown); };
    m_pager = std::make_unique<LiveListPager>(this, m_tableView, kListAction, QStringLiteral("liveList"),
                                              std::move(hooks), LiveListPager::Options{});
    m_pager->loadFirst();
    LiveListPager::installPulls(m_tableView, this, {}, [this] {
        m_refreshing = true;
        m_pager->refresh();
    }, more);
}

void LQEducateLiveRadioViewController::configView()
{
    setTitleMessage(QStringLiteral("直播"));
    setShowLeft(true);
    const int w = UIScreenBounds::width();
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(livelook::grey244());
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setRowHeight(LQEducateLiveRadioCell::rowHeight(w));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(LQEducateLiveRadioCell::kReuseIdentifier, [] { return new LQEducateLiveRadioCell; });
    m_emptyView = new LQEmptyPromptView;
    m_tableView->setEmptyView(m_emptyView);
    m_tableView->setGeometry(contentRect());
    m_tableView->show();
    setIsLoading(false);
}

void LQEducateLiveRadioViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has made the table.
    if (m_tableView)
        m_tableView->setGeometry(contentRect());
}

void LQEducateLiveRadioViewController::setIsLoading(bool loading)
{
    // Kept even while there is no empty view yet, so isLoading() answers correctly from the start.
    m_isLoading = loading;
    if (!m_emptyView)
        return;
    m_emptyView->setPromptImage(platform::imageNamed(loading ? QStringLiteral("loading_icon")
                                                             : QStringLiteral("empty_list_common_icon")));
    m_emptyView->setPromptContent(loading ? QStringLiteral("正在加载...") : QStringLiteral("暂时还没有直播信息哦"));
}

// Replaces the list or appends a further page to it, without redrawing the table; that is left to
// the reload callback. The message about an empty result is shown just for a refresh the user
// asked for, as the empty view already tells it otherwise.
void LQEducateLiveRadioViewController::takeItems(const QJsonArray &items, bool replace)
{
    auto records = liverecords::listFromArray<LQEducateLiveRadioModel>(items, &LQEducateLiveRadioModel::liveListWithDict);
    if (replace) {
        if (m_refreshing && records.isEmpty())
            showMessageWithHUD(QStringLiteral("暂无直播..."));
        m_liveList = records;
    } else {
        m_liveList.append(records);
    }
}

int LQEducateLiveRadioViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_liveList.size());
}

platform::TableViewCell *LQEducateLiveRadioViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                               const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQEducateLiveRadioCell *>(
        tableView->dequeueReusableCell(LQEducateLiveRadioCell::kReuseIdentifier, indexPath));
    // A row beyond the list gets the dequeued cell as it is instead of an index out of range.
    if (indexPath.row >= 0 && indexPath.row < m_liveList.size())
        cell->setLiveRadioModel(m_liveList.at(indexPath.row));
    return cell;
}

void LQEducateLiveRadioViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                               const platform::IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_liveList.size())
        return;
    // The record itself goes into the callback, not its row number, because the list may be
    // replaced before the answer comes.
    const auto lesson = m_liveList.at(indexPath.row);
    QImage cover;
    // Stays a null image if the table has no cell for the row.
    if (auto *cell = qobject_cast<LQEducateLiveRadioCell *>(tableView->cellForRowAtIndexPath(indexPath)))
        cover = cell->radioImgView()->image();
    QPointer<LQEducateLiveRadioViewController> self(this);
    requsetLiveInfoWithLiveId(lesson->liveId, [self, lesson, cover](int result) {
        if (self)
            self->openLesson(lesson, cover, result);
    });
}

// Calls back just once the lesson's times have arrived for the latest tap; an error, another
// status than 1 or a page that is gone ends the request silently.
void LQEducateLiveRadioViewController::requsetLiveInfoWithLiveId(const QString &liveId,
                                                                 std::function<void(int result)> resultCallBack)
{
    // The HUD covers this page only: it must not outlive it (a forced sign-out
    // never answers the request).
    auto *hud = platform::ProgressHUD::showHUDAddedTo(this, true);
    hud->setLabelText(QStringLiteral("加载直播信息..."));
    QPointer<platform::ProgressHUD> guard(hud);
    QPointer<LQEducateLiveRadioViewController> self(this);
    // Two quick taps get numbers 1 and 2; the answer to the first then finds 2 in the page and is
    // dropped, so a single page is pushed.
    const int generation = ++m_tapGeneration;
    LQHttpDownload::eduDownload(kDetailAction, {{QStringLiteral("liveId"), liverecords::liveIdFormValue(liveId)}},
                                [self, guard, generation, resultCallBack](const QByteArray &, const QJsonDocument &json,
                                                                          const std::optional<platform::Error> &error) {
                                    // Done before the checks below, so that a failed or outdated
                                    // answer also takes down the HUD of its own request.
                                    if (guard)
                                        guard->hide(true);
                                    if (!self || generation != self->m_tapGeneration || error
                                        || LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    const auto reply = json.object();
                                    // Read when the answer arrives and not at the tap, so a lesson
                                    // that begins in between counts as on air.
                                    const QDateTime now = self->m_now ? self->m_now() : QDateTime::currentDateTime();
                                    resultCallBack(classify(reply.value(QStringLiteral("startTime")).toString(),
                                                            reply.value(QStringLiteral("endTime")).toString(), now));
                                });
}

void LQEducateLiveRadioViewController::openLesson(const LQEducateLiveRadioModelPtr &lesson, const QImage &cover, int result)
{
    // Asked before a page is made: the pages are created without a parent, and returning after
    // that would leave one with no owner.
    auto *navigation = navigationController();
    if (!navigation)
        return;
    // Result 0 goes on to the player together with 2, so that missing or contradictory times do
    // not keep a viewer out.
    if (result == 1 || result == 3) {
        auto *page = new LQLivePlayerLandViewController;
        page->detailLabel()->setText(result == 1 ? QStringLiteral("直播尚未开始") : QStringLiteral("直播已经结束"));
        page->setBackgroundImage(cover);
        navigation->pushViewController(page, true);
        return;
    }
    auto *player = new LQLivePlayerViewController;
    player->setLiveRadioModel(lesson);
    navigation->pushViewController(player, true);
}
