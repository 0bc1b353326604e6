/*
 * Builds and fills one scrolling page for a single live lesson: a tappable picture header and four
 * table rows. The view tree is made once in viewDidLoad; after that each record goes through
 * setLiveInfoModel to applyRecord, which sets the picture, the state badge, the summary height and
 * the share item, then reloads the table so that the rows read m_model again. The record given
 * first is shown at once, while a detail request fetches a fuller one that takes the same path.
 * The row labels are created inside cell factories, so their pointers stay null until the table
 * has asked for the cells.
 */
#include "live/LQLivingSummaryViewController.h"

#include "live/LiveLook.h"
#include "live/LiveTapArea.h"
#include "platform/ui/PixelFont.h"

#include "lessons/LQLessonShare.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextColor.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "ui/ScreenRegistry.h"
#include "ui/UIScreenBounds.h"
#include "util/NSStringTextSize.h"
#include "util/UIImageUtil.h"
#include "ui/ScreenShowing.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {

const QString kNotStartedText = QStringLiteral("直播暂未开始");
const QString kEndedText = QStringLiteral("直播已经结束");

// A row whose own views are laid out by the page.
class SummaryRow final : public platform::TableViewCell
{
public:
    // The layout callback may be empty; it is kept and run again at every layout pass, so it must
    // only place views and never create them.
    SummaryRow(const QString &identifier, std::function<void(QWidget *content)> layout)
        : platform::TableViewCell(Style::Default, identifier)
        , m_layout(std::move(layout))
    {
        setSelectionStyle(SelectionStyle::None);
        textLabel()->setFont(platform::pixelFont(15));
        platform::setTextColor(textLabel(), QColor::fromRgbF(0.18f, 0.18f, 0.18f));
    }

protected:
    // The base class places its own views first, so that the page's callback measures the content
    // view after that pass, not before it.
    void layoutSubviews() override
    {
        platform::TableViewCell::layoutSubviews();
        if (m_layout)
            m_layout(contentView());
    }

private:
    std::function<void(QWidget *)> m_layout;
};

// The line gets no geometry here. Its object name is the only link to placeSeparator, which looks
// it up by that name, so the two strings must stay equal.
QWidget *separatorIn(QWidget *content)
{
    auto *line = new QWidget(content);
    line->setObjectName(QStringLiteral("separator"));
    line->setAutoFillBackground(true);
    line->setPalette(QPalette(QColor::fromRgbF(0.96f, 0.96f, 0.96f)));
    return line;
}

void placeSeparator(QWidget *content)
{
    if (auto *line = content->findChild<QWidget *>(QStringLiteral("separator"), Qt::FindDirectChildrenOnly))
        line->setGeometry(16, content->height() - 2, content->width() - 32, 1);
}

// The header picture: a light blur, darkened a little and with its colours
// turned down, so that the state text over it reads.
QImage headerPicture(const QImage &image)
{
    QImage blurred = UIImageUtil::blurryImageWithBlurLevel(image, 0.4, 0.2);
    // A blur that yields nothing falls back to the untouched picture, which is then neither
    // darkened nor muted.
    if (blurred.isNull())
        return image;
    // The loop below casts each scan line to QRgb, which holds only for a 32-bit format;
    // unpremultiplied ARGB also lets the colours be changed without regard to alpha.
    blurred = blurred.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < blurred.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(blurred.scanLine(y));
        for (int x = 0; x < blurred.width(); ++x) {
            const QRgb p = line[x];
            const int grey = qGray(p);
            // Each channel keeps 40 percent of its distance from the pixel's grey, and alpha
            // stays. Pure red (255, 0, 0) has grey 87, so red becomes 87 + 67 = 154 and green and
            // blue become 87 - 34 = 53.
            line[x] = qRgba(grey + int((qRed(p) - grey) * 0.4), grey + int((qGreen(p) - grey) * 0.4),
                            grey + int((qBlue(p) - grey) * 0.4), qAlpha(p));
        }
    }
    return blurred;
}

} // namespace

LQLivingSummaryViewController::LQLivingSummaryViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::hideNavigationBar(this);
}

// The detail request may still be out when the page goes, so its HUD is taken down here, at once
// and without animation; the reply then finds both guarded pointers null.
LQLivingSummaryViewController::~LQLivingSummaryViewController()
{
    platform::ProgressHUD::hideAllHUDsForView(this, false);
}

// The order matters: the views must exist before a record is applied, and the bar is raised after
// the table is created because the table fills the whole page and would otherwise cover it.
void LQLivingSummaryViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    configLivingSummaryViewControllerUI();
    setThc_navBarColor(Qt::transparent);
    setThc_navLeftItemTitle(QStringLiteral(" "));
    thc_navigationItem()->setRightBarButtonItem(nullptr);
    pushThc_navigationItem();
    thc_navigationBar()->raise();
    // A record handed over before the view was loaded was only stored; passing it in again now
    // puts it on the screen. Without a record nothing is applied and no detail is requested.
    setLiveInfoModel(m_model);
    if (m_model)
        requsetLiveInfoWithLiveId(liverecords::liveIdFormValue(m_model->liveId));
}

// The header is built first because the table takes it over as its header view below. The page
// serves as both data source and delegate, so the four rows registered here must agree with
// numberOfRowsInSection and heightForRowAtIndexPath.
void LQLivingSummaryViewController::configLivingSummaryViewControllerUI()
{
    buildHeader();
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setGeometry(rect());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setTableHeaderView(m_tableHeaderView);
    m_tableView->setTableFooterView(new QWidget);
    auto *backdrop = new QWidget(m_tableView);
    backdrop->setAutoFillBackground(true);
    backdrop->setPalette(QPalette(Qt::black));
    // One screen high and ending at y = 0, so the black area lies wholly above the table's top
    // edge, next to the header picture.
    backdrop->setGeometry(0, -UIScreenBounds::height(), UIScreenBounds::width(), UIScreenBounds::height());
    backdrop->lower();

    // Registers one factory per row under its own identifier, "0-cell" to "3-cell", the same text
    // cellForRowAtIndexPath builds. Since no two rows share an identifier, a label pointer set by
    // `make` belongs to exactly one kind of row. `make` runs once for each cell created, `layout`
    // at each layout pass; both may be empty, as for row 2.
    const auto valueRow = [this](int row, const QString &title, std::function<void(QWidget *)> make,
                                 std::function<void(QWidget *)> layout) {
        const QString identifier = QStringLiteral("%1-cell").arg(row);
        m_tableView->registerCellFactory(identifier, [identifier, row, title, make, layout]() -> platform::TableViewCell * {
            auto *cell = new SummaryRow(identifier, [layout](QWidget *content) {
                if (layout)
                    layout(content);
                placeSeparator(content);
            });
            if (!title.isEmpty())
                cell->textLabel()->setText(title);
            if (make)
                make(cell->contentView());
            // Rows 0 to 2 end in a line; row 3, the introduction, is the last and has none.
            if (row < 3)
                separatorIn(cell->contentView());
            return cell;
        });
    };
    valueRow(0, QStringLiteral("课程名称:"),
             [this](QWidget *content) {
                 m_courseNameLabel = livelook::plainLabel(content, 17, livelook::green());
             },
             [this](QWidget *content) {
                 if (m_courseNameLabel)
                     m_courseNameLabel->setGeometry(87, 0, content->width() - 87 - 16, content->height());
             });
    valueRow(1, QStringLiteral("直播时间:"),
             [this](QWidget *content) {
                 m_courseTimeLabel = livelook::plainLabel(content, 15, QColor::fromRgbF(0.55f, 0.55f, 0.55f));
                 // Created after the time label, so it stacks above it where the two overlap: the
                 // label runs to the right margin and the button sits at that same margin.
                 m_visitorNumberButton = new QPushButton(content);
                 m_visitorNumberButton->setFlat(true);
                 m_visitorNumberButton->setFont(platform::pixelFont(14));
                 m_visitorNumberButton->setIcon(QIcon(QPixmap::fromImage(
                     platform::imageNamed(QStringLiteral("living-classroom-book-count-icon")))));
                 m_visitorNumberButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }")
                                                          .arg(QColor::fromRgbF(0.22f, 0.22f, 0.22f).name()));
                 // The button is used only to draw an icon with text; it takes no clicks.
                 m_visitorNumberButton->setAttribute(Qt::WA_TransparentForMouseEvents);
             },
             [this](QWidget *content) {
                 if (m_courseTimeLabel)
                     m_courseTimeLabel->setGeometry(87, 0, content->width() - 87 - 16, content->height());
                 if (m_visitorNumberButton) {
                     // The width follows the text, so the size is taken first and the left edge
                     // derived from it: in a content width of 375 a button 70 wide starts at 375 -
                     // 70 - 16 = 289.
                     m_visitorNumberButton->adjustSize();
                     m_visitorNumberButton->setGeometry(content->width() - m_visitorNumberButton->width() - 16, 0,
                                                        m_visitorNumberButton->width(), 44);
                 }
             });
    valueRow(2, QStringLiteral("简介:"), {}, {});
    valueRow(3, QString(),
             [this](QWidget *content) {
                 m_summaryLabel = livelook::plainLabel(content, 15, QColor::fromRgbF(0.26f, 0.26f, 0.26f));
                 m_summaryLabel->setWordWrap(true);
                 m_summaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
             },
             [this](QWidget *content) {
                 if (m_summaryLabel)
                     m_summaryLabel->setGeometry(16, 10, content->width() - 32, content->height() - 15);
             });
    m_tableView->show();
}

// All geometry derives from the screen width in whole numbers. At a width of 375 the header is 210
// high, the state label starts at (122, 85), and the on-air view at (147, 70).
void LQLivingSummaryViewController::buildHeader()
{
    const int w = UIScreenBounds::width();
    const int h = w * 9 / 16;
    m_tableHeaderView = new LiveTapArea;
    m_tableHeaderView->resize(w, h);
    m_livingSumaryImageView = new platform::ImageView(m_tableHeaderView);
    m_livingSumaryImageView->setGeometry(0, 0, w, h);
    m_livingSumaryImageView->setBackgroundColor(QColor(128, 0, 128));
    m_livingSumaryImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // The picture and both state views let mouse events through, so a press anywhere on them
    // reaches the tap area beneath, the only view here connected to an action.
    m_livingSumaryImageView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_playStateLabel = livelook::plainLabel(m_tableHeaderView, 16, Qt::white);
    m_playStateLabel->setGeometry((w - 130) / 2, (h - 40) / 2, 130, 40);
    m_playStateLabel->setAlignment(Qt::AlignCenter);
    m_playStateLabel->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 102); border-radius: 20px;"
                                                   " border: 1px solid rgba(255, 255, 255, 153); color: white; }"));
    m_playStateLabel->setText(kNotStartedText);
    // Like the on-air view below, it stays hidden until setLivingState meets a state it knows.
    m_playStateLabel->hide();
    m_playStateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_livingStateView = new QWidget(m_tableHeaderView);
    m_livingStateView->setGeometry((w - 80) / 2, h / 2 + 5 - 40, 80, 80);
    m_livingStateView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *icon = new platform::ImageView(m_livingStateView);
    icon->setImage(platform::imageNamed(QStringLiteral("living-classroom-playing-state-icon")));
    icon->setContentMode(platform::ImageView::ContentMode::Center);
    // The icon covers y 6 to 46 of the 80 high view and the text box y 35 to 75; both are centred,
    // so the overlapping boxes keep their contents apart.
    icon->setGeometry(20, int(80 / 3.0) - 20, 40, 40);
    auto *living = livelook::plainLabel(m_livingStateView, 15, Qt::white);
    living->setGeometry(0, 35, 80, 40);
    living->setAlignment(Qt::AlignCenter);
    living->setText(QStringLiteral("正在直播..."));
    // Hidden until the lesson is known to be on air: a record without a
    // state must not pass for a live one.
    m_livingStateView->hide();
    connect(m_tableHeaderView, &LiveTapArea::tapped, this, &LQLivingSummaryViewController::tableHeaderViewTapAction);
}

// A resize can come before viewDidLoad has made the table, hence the check. Only the table follows
// the new size; the header keeps the one taken from the screen bounds.
void LQLivingSummaryViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_tableView)
        m_tableView->setGeometry(rect());
}

// Safe to call at any time in the page's life: before loading, the record is just kept for
// viewDidLoad. A null record replaces the stored one but leaves the views as they were.
void LQLivingSummaryViewController::setLiveInfoModel(const LQEducateLiveRadioModelPtr &model)
{
    m_model = model;
    if (!isViewLoaded() || !m_model)
        return;
    applyRecord();
}

void LQLivingSummaryViewController::applyRecord()
{
    const auto record = m_model;
    // The picture may arrive, or the share item fire, after the page is gone; both callbacks hold
    // this guarded pointer rather than `this`.
    QPointer<LQLivingSummaryViewController> self(this);
    m_livingSumaryImageView->setImageWithURL(
        livelook::mainPicture(record->livePhoto), {},
        [self](const QImage &image, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // A failed or empty download shows the bundled picture as it is; only a downloaded one
            // goes through headerPicture.
            self->m_livingSumaryImageView->setImage(
                error || image.isNull() ? platform::imageNamed(QStringLiteral("londing_talvern_bg")) : headerPicture(image));
        });
    // The detail reply names the lesson's state "state"; a list's record may
    // carry it only as "status".
    setLivingState(record->state.isEmpty() ? record->status : record->state);
    // Measured with the same font size as the summary label and the screen width less its two
    // margins of 16, so the lines break where the label breaks them. Text 90 high gives a row of
    // 105.
    const double textHeight = NSStringTextSize::textSizeWithFont(record->liveDescription, platform::pixelFont(15),
                                                                 NSStringTextSize::LineBreakMode::WordWrapping,
                                                                 UIScreenBounds::width() - 32);
    m_summaryTextHeight = textHeight + 15;
    // Sharing needs exactly "Y"; an empty or other value removes an item left by an earlier
    // record.
    if (record->allowShare == QStringLiteral("Y")) {
        auto *share = new platform::BarButtonItem(platform::imageNamed(QStringLiteral("live-classroom-share-icon")),
                                                  [self] {
                                                      if (self)
                                                          self->rightItemAction();
                                                  });
        thc_navigationItem()->setRightBarButtonItem(share);
    } else {
        thc_navigationItem()->setRightBarButtonItem(nullptr);
    }
    // Comes last because the reload asks for row heights, and row 3's height was only just
    // computed.
    m_tableView->reloadData();
}

// The bar item itself is the state: applyRecord sets or clears it, and no separate flag is kept
// that could disagree with it.
bool LQLivingSummaryViewController::sharesLesson() const
{
    return const_cast<LQLivingSummaryViewController *>(this)->thc_navigationItem()->rightBarButtonItem() != nullptr;
}

// At most one of the two state views is shown, so each branch sets both. An unknown or empty state
// falls through and keeps the last look, which for a new page is neither view.
void LQLivingSummaryViewController::setLivingState(const QString &state)
{
    if (state == QLatin1String(liverecords::kStateLive)) {
        m_livingStateView->show();
        m_playStateLabel->hide();
    } else if (state == QLatin1String(liverecords::kStateNotStarted)) {
        m_livingStateView->hide();
        m_playStateLabel->show();
        m_playStateLabel->setText(kNotStartedText);
    } else if (state == QLatin1String(liverecords::kStateEnded)) {
        m_livingStateView->hide();
        m_playStateLabel->show();
        m_playStateLabel->setText(kEndedText);
    }
}

// An unreadable start is returned as it came. A lesson from 9:00 to 10:30 on 3 May reads "05月03日
// 09:00-10:30"; if the end is unreadable or on another day, only "05月03日 09:00" is given.
QString LQLivingSummaryViewController::timeText(const QString &start, const QString &end)
{
    const QString format = QString::fromLatin1(liverecords::kTimeFormat);
    const auto from = QDateTime::fromString(start, format);
    const auto to = QDateTime::fromString(end, format);
    if (!from.isValid())
        return start;
    const QString fromText = from.toString(QStringLiteral("MM月dd日 HH:mm"));
    if (to.isValid() && from.date() == to.date())
        return QStringLiteral("%1-%2").arg(fromText, to.toString(QStringLiteral("HH:mm")));
    return fromText;
}

void LQLivingSummaryViewController::fillTimeRow()
{
    // The label and the button are made together by row 1's factory, so checking the label covers
    // the button too.
    if (!m_courseTimeLabel || !m_model)
        return;
    m_courseTimeLabel->setText(timeText(m_model->startTime, m_model->endTime));
    const QString &state = m_model->state.isEmpty() ? m_model->status : m_model->state;
    // -1 stands for "no count to show". Which number is the head count depends on the state: the
    // live count on air, the order count before the start, the summed live count after the end.
    qint64 count = -1;
    if (state == QLatin1String(liverecords::kStateLive))
        count = m_model->liveCount;
    else if (state == QLatin1String(liverecords::kStateNotStarted))
        count = m_model->orderCount;
    else if (state == QLatin1String(liverecords::kStateEnded))
        count = m_model->sumLiveCount;
    // Zero is a real count and is shown as "0人"; a negative one, or an unknown state, leaves the
    // button's text unchanged.
    if (count >= 0)
        m_visitorNumberButton->setText(QStringLiteral("%1人").arg(count));
    // The new text changes the button's width after the row may already have been laid out, so the
    // right alignment of the layout callback is repeated here.
    m_visitorNumberButton->adjustSize();
    if (auto *content = m_visitorNumberButton->parentWidget())
        m_visitorNumberButton->setGeometry(content->width() - m_visitorNumberButton->width() - 16, 0,
                                           m_visitorNumberButton->width(), 44);
}

void LQLivingSummaryViewController::requsetLiveInfoWithLiveId(const QString &liveId)
{
    // The HUD lies on this page, not the window: a reply that never comes
    // (a forced sign-out) must not leave the next screen covered.
    auto *hud = platform::ProgressHUD::showHUDAddedTo(this, true);
    hud->setLabelText(QStringLiteral("加载直播信息..."));
    hud->setDimBackground(true);
    QPointer<platform::ProgressHUD> ownHud(hud);
    QPointer<LQLivingSummaryViewController> self(this);
    // Numbers the requests so that only the reply to the newest one is applied, in whatever order
    // the replies arrive.
    const int serial = ++m_detailSerial;
    LQHttpDownload::eduDownload(
        kDetailAction, {{QStringLiteral("liveId"), liveId}},
        [self, ownHud, serial, liveId](const QByteArray &, const QJsonDocument &json,
                                       const std::optional<platform::Error> &error) {
            // Each reply ends its own HUD before the checks below, so a failed or outdated one
            // does not leave the page dimmed.
            if (ownHud)
                ownHud->hide(true);
            // On an error or a status other than 1 the page keeps showing the record it already
            // has.
            if (!self || serial != self->m_detailSerial || error || LQHttpDownload::statusOf(json) != 1)
                return;
            const auto reply = json.object();
            auto fresh = LQEducateLiveRadioModel::liveListWithDict(reply);
            // The id that was asked for is written into the new record, since the share link and
            // later use of the record rely on it whatever the reply holds.
            fresh->liveId = liveId;
            // The server's word on sharing holds; the list's stands in when it says nothing.
            if (!reply.contains(QStringLiteral("allowShare")) && self->m_model)
                fresh->allowShare = self->m_model->allowShare;
            self->setLiveInfoModel(fresh);
        });
}

void LQLivingSummaryViewController::tableHeaderViewTapAction()
{
    if (!m_model || m_model->state != QLatin1String(liverecords::kStateLive))
        return;
    // The classroom is pushed on the navigation stack, so a page shown outside one ignores the
    // tap.
    auto *nav = navigationController();
    if (!nav)
        return;
    // The classroom is its own feature; until it is there the registry's
    // stand-in says so.
    auto *classroom = ScreenRegistry::make(liverecords::kClassroomScreen, liverecords::liveRecordArguments(m_model),
                                           QStringLiteral("直播"));
    classroom->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(classroom, true);
}

void LQLivingSummaryViewController::rightItemAction()
{
    if (!m_model)
        return;
    const QUrl link = LQLessonShare::shareLink(ServiceConfig::liveBase(), LQLessonShare::kLiveShareAction,
                                               QStringLiteral("liveId"), m_model->liveId);
    // A lesson without a description is shared with the default text, so the intro is not left
    // empty.
    const QString intro = m_model->liveDescription.isEmpty() ? kDefaultShareText : m_model->liveDescription;
    LQLessonShare::present(this, LQLessonShare::content(m_model->liveName, intro, link,
                                                        livelook::mainPicture(m_model->livePhoto).toString()));
}

// Must match the four factories registered in configLivingSummaryViewControllerUI.
int LQLivingSummaryViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return 4;
}

platform::TableViewCell *LQLivingSummaryViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                              const platform::IndexPath &indexPath)
{
    // Dequeuing comes first because creating the cell is what sets the label pointers used in the
    // switch. Without a record the row is returned with its title alone.
    auto *cell = tableView->dequeueReusableCell(QStringLiteral("%1-cell").arg(indexPath.row), indexPath);
    if (!m_model)
        return cell;
    switch (indexPath.row) {
    case 0:
        m_courseNameLabel->setText(m_model->liveName);
        break;
    case 1:
        fillTimeRow();
        break;
    case 3:
        m_summaryLabel->setText(m_model->liveDescription);
        break;
    default:
        break;
    }
    return cell;
}

qreal LQLivingSummaryViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // Rows 0 to 2 are fixed; row 3 uses the height applyRecord measured, which is 15 before the
    // first record.
    static const qreal heights[] = {44, 44, 40};
    return indexPath.row < 3 ? heights[indexPath.row] : m_summaryTextHeight;
}
