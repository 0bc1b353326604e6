/*
 * Builds the detail screen of one submission from the Inputs handed over and keeps its praises and
 * comments up to date. The outer table has no data source here: its whole content is a header with
 * the work and a footer with two tabs, a grid of praises and an inner table of comments.
 * viewDidLoad builds the views first and then starts both requests, whose replies fill the lists
 * and redraw the tabs. A posted comment runs both requests again instead of adding a row locally.
 * The clip in the header is played through a shared manager, which is pointed at this screen on
 * each appearance.
 */
#include "homework/LQTaskInfosViewController.h"

#include "homework/HomeworkLook.h"
#include "homework/LQGradeTaskViewController.h"
#include "homework/OCAssignmentService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenShowing.h"
#include "ui/StarRatingView.h"
#include "util/TimeAgo.h"
#include "video/LQSmallVideoManager.h"
#include "video/LQSmallVideoPlayView.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The cell's constructor, the factory registration and the dequeue call must all use this one key,
// or the table can't match a cell to its factory.
const QString kCommentCell = QStringLiteral("infoCommentCell");

// One comment of the detail's list.
class LQTaskInfoCommentCell final : public platform::TableViewCell
{
public:
    // Only the avatar gets its place here. The labels wait for setCommentModel, because the height
    // of the text belongs to the comment shown. A radius of 15 on a side of 30 makes the avatar
    // round.
    LQTaskInfoCommentCell()
        : platform::TableViewCell(Style::Default, kCommentCell)
    {
        setSelectionStyle(SelectionStyle::None);
        m_avatar = new platform::ImageView(this);
        m_avatar->setGeometry(4, 8, 30, 30);
        m_avatar->setCornerRadius(15);
        m_avatar->setBorder(1, Qt::white);
        m_name = platform::plainLabel(this, 14, HomeworkLook::green());
        m_time = platform::plainLabel(this, 11, Qt::gray);
        m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_text = platform::plainLabel(this, 14, QColor(60, 60, 60));
        m_text->setWordWrap(true);
        m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // Overwrites the picture, all three texts and their places on each call, so a reused cell
    // keeps nothing of the row it showed before.
    void setCommentModel(const LQTaskInfoCommentModel &model)
    {
        HomeworkLook::loadPicture(m_avatar, model.picturePath, QStringLiteral("teacherholderImage"));
        m_name->setText(model.nick);
        m_time->setText(timeAgoText(model.discussDatetime));
        m_text->setText(model.contents);
        // The 20 matches the margins of 10 on both sides that setFooterHeight gives the comment
        // table. On a screen 375 wide this is 355, and the text runs from 42 to 347.
        const int width = int(HomeworkLook::screenWidth()) - 20;
        m_name->setGeometry(42, 8, width / 2, 20);
        m_time->setGeometry(width / 2, 8, width / 2 - 4, 20);
        m_text->setGeometry(42, 38, width - 50, int(model.contentsHeight));
    }

private:
    platform::ImageView *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_text = nullptr;
};

// Gives the amount added to the header's summed height, by screen height: 568 gives 0 and 667
// gives -100. The extra 0.1 in each limit keeps a height that is off by a rounding error in its
// own step. buildHeader asks only for screens up to 736.1.
double headerOffset(double screenHeight)
{
    if (screenHeight <= 480.1)
        return 100;
    if (screenHeight <= 568.1)
        return 0;
    if (screenHeight <= 667.1)
        return -100;
    return -160;
}

} // namespace

LQTaskInfosViewController::LQTaskInfosViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    // The page is logged under kPageName, which differs from the kTitle shown in the bar.
    ScreenShowing::logPageView(this, kPageName, ScreenShowing::From::WillAppear);
}

LQTaskInfosViewController::~LQTaskInfosViewController() = default;

// The order matters. The outer table must exist before buildHeader and buildFooter hand their
// views to it, and the footer must exist before the requests start, because their replies write
// into the grid and the comment table.
void LQTaskInfosViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_imageViewArray.clear();
    // The manager is a shared instance that outlives this screen, so its download index is set to
    // empty before the header uses it.
    LQSmallVideoManager::sharedInstance()->setDownloadingCellIndexDic({});
    setTitleMessage(kTitle);
    setShowLeft(true);
    // Read once, while the view loads. Changing isSelf afterwards neither adds nor removes the
    // button.
    if (m_inputs.isSelf) {
        // The guarded pointer turns null when the controller is destroyed. The callbacks below use
        // the same pattern, since a reply or a tap may come later than that.
        QPointer<LQTaskInfosViewController> self(this);
        auto *remove = new platform::BarButtonItem(QStringLiteral("删除"), [self] {
            if (self)
                self->editBtnClick();
        });
        remove->setTitleColor(Qt::white);
        navigationItem()->setRightBarButtonItem(remove);
    }
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setShowsVerticalScrollIndicator(false);
    buildHeader();
    buildFooter();
    m_commentSubmitView = new QWidget(this);
    m_commentSubmitView->setObjectName(QStringLiteral("detailCommentBar"));
    m_commentSubmitView->setStyleSheet(QStringLiteral(
        "#detailCommentBar { background: rgb(235,235,235); border-top: 1px solid rgb(216,216,216); }"));
    m_commentTextField = new QLineEdit(m_commentSubmitView);
    m_commentTextField->setPlaceholderText(QStringLiteral("说些什么吧..."));
    m_commentTextField->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #cccccc; "
                                                     "border-radius: 5px; font-size: 15px; }"));
    // The return key is what sends the comment; the bar holds no button for it.
    connect(m_commentTextField, &QLineEdit::returnPressed, this, &LQTaskInfosViewController::sendComment);
    // Stays hidden until inputBtnClick shows it, and is hidden again after a comment has been
    // stored.
    m_commentSubmitView->hide();
    loadPraises();
    loadComments(false);
    // Places the views once without a real event, because a resize that came before they were
    // built did nothing.
    resizeEvent(nullptr);
}

void LQTaskInfosViewController::resizeEvent(QResizeEvent *event)
{
    // The base class gets real events only; viewDidLoad calls this with null just to place the
    // views.
    if (event)
        CommonViewController::resizeEvent(event);
    // A resize may arrive before viewDidLoad has run, and then there is nothing to place.
    if (!m_tableView)
        return;
    const QRect area = contentRect();
    // The height runs to the bottom edge of the widget, so the comment bar, when shown, covers the
    // last 40 pixels of the table.
    m_tableView->setGeometry(area.left(), area.top(), area.width(), height() - area.top());
    m_commentSubmitView->setGeometry(0, height() - 40, width(), 40);
    m_commentTextField->setGeometry(8, 5, width() - 16, 30);
    // Header and footer take the table's width when it lays them out again.
    m_tableView->reloadData();
}

// Stacks the parts downwards with a running y, using heights from m_inputs and measuring nothing
// itself. With 40 for the text, 120 for the pictures and 30 for the review, the text starts at 60,
// the pictures at 100, the review at 220 and the stars at 252.
void LQTaskInfosViewController::buildHeader()
{
    const int width = int(HomeworkLook::screenWidth());
    m_headView = new LQSmallVideoPlayView;
    m_headView->setObjectName(QStringLiteral("infosHead"));
    m_headView->setStyleSheet(QStringLiteral("#infosHead { background: white; }"));
    auto *avatar = new platform::ImageView(m_headView);
    avatar->setGeometry(10, 10, 40, 40);
    avatar->setCornerRadius(20);
    avatar->setBorder(1, Qt::white);
    // Without a picture path the image handed over in nameImg stands in as the avatar.
    if (!m_inputs.picturePath.isEmpty())
        HomeworkLook::loadPicture(avatar, m_inputs.picturePath, QStringLiteral("teacherholderImage"));
    else
        avatar->setImage(m_inputs.nameImg);
    auto *name = platform::plainLabel(m_headView, 16, Qt::black, true);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setGeometry(60, 12, width - 70, 18);
    name->setText(m_inputs.studentName);
    auto *time = platform::plainLabel(m_headView, 12, Qt::darkGray);
    time->setGeometry(60, 34, width - 70, 14);
    time->setText(timeAgoText(m_inputs.date));
    auto *task = platform::plainLabel(m_headView, 14, QColor(60, 60, 60));
    task->setWordWrap(true);
    task->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    task->setText(m_inputs.content);
    double y = 60;
    task->setGeometry(12, int(y), width - 24, int(m_inputs.contentLabelHeight));
    y += m_inputs.contentLabelHeight;
    auto *pictures = new QWidget(m_headView);
    pictures->setGeometry(12, int(y), width - 24, int(m_inputs.contentImgsHeight));
    QPointer<LQTaskInfosViewController> self(this);
    // The handler looks up m_imageViewArray through self at the time of the tap. It can't capture
    // the list, which is only filled by the result of this call.
    m_imageViewArray = HomeworkLook::pictureViews(pictures, this, [self](int index) {
        if (self)
            HomeworkLook::openPhotos(self, self->m_inputs.imgsArray, self->m_inputs.imgsArray,
                                     self->m_imageViewArray, index);
    });
    // Three sides take width - 32 of the container's width - 24, which leaves 8 over. On a screen
    // 375 wide a side is about 114.3.
    const double side = (width - 32) / 3.0;
    HomeworkLook::layoutPictures(m_imageViewArray, m_inputs.thusImgsArray, m_inputs.imgsArray,
                                 QRectF(0, 10, width - 24, (width - 32) / 1.58), 0, 10, side);
    // The clip's area goes in before the video base builds its cover in it.
    auto *video = new QWidget(pictures);
    video->setGeometry(0, 0, width - 23, int((width - 36) / 1.5 + 8));
    m_headView->setVideoView(video);
    m_headView->awakeFromNib();
    // The clip's area shares the container with the pictures and, being added later, lies above
    // them. Left visible without a clip, it would cover them.
    video->setVisible(hasVideo());
    y += m_inputs.contentImgsHeight;
    m_teacherLabel = new QLabel(m_headView);
    m_teacherLabel->setTextFormat(Qt::RichText);
    m_teacherLabel->setWordWrap(true);
    m_teacherLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_teacherLabel->setStyleSheet(QStringLiteral("font-size: 14px;"));
    // The review is cut into pieces before escaping, because escaping lengthens the text ("<"
    // becomes "&lt;") and would shift the positions. Escaping keeps typed text from being read as
    // markup. Spaces become "&nbsp;" only after that, or their own "&" would be escaped too. All
    // pieces go in through one arg call, so a "%1" typed in the review is not taken for a
    // placeholder.
    if (!m_inputs.reviewContent.isEmpty()) {
        const auto &review = m_inputs.reviewContent;
        m_teacherLabel->setText(QStringLiteral("<span style=\"color:%1\">%2</span>%3<span style=\"color:#555555\">%4</span>")
                                    .arg(HomeworkLook::green().name(), review.left(4).toHtmlEscaped(),
                                         review.mid(4, 1).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;")),
                                         review.mid(5).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"))));
    }
    m_teacherLabel->setGeometry(8, int(y), width - 16, int(m_inputs.reviewContentLabelHeight) + 4);
    y += m_inputs.reviewContentLabelHeight;
    m_score = new StarRatingView(5, m_headView);
    m_score->setGeometry(0, int(y) + 2, 150, 22);
    m_score->setCount(m_inputs.reviewFewStar, 20, 30);
    // Shows whether the submission is public; it changes nothing when tapped.
    m_switchBtn = new QPushButton(m_headView);
    m_switchBtn->setObjectName(QStringLiteral("switchBtn"));
    m_switchBtn->setFlat(true);
    m_switchBtn->setStyleSheet(QStringLiteral("QPushButton { border: 0; background: transparent; }"));
    // Just "Y" counts as public; any other value, an empty one included, shows the switch as off.
    m_switchBtn->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(
        m_inputs.isPublic == QLatin1String("Y") ? QStringLiteral("switch_on") : QStringLiteral("switch_off")))));
    m_switchBtn->setIconSize(QSize(51, 31));
    m_switchBtn->setGeometry(width - 63, 15, 51, 31);
    m_switchBtn->setVisible(m_inputs.isSelf);
    // The 60 is the block with avatar, name and time. The height of the stars enters here only,
    // since nothing is placed below them and y needs no further step.
    const double sum = m_inputs.contentLabelHeight + 60 + m_inputs.reviewContentLabelHeight + m_inputs.fewStarHeight
        + m_inputs.contentImgsHeight;
    const double screenHeight = HomeworkLook::screenHeight();
    // With a sum of 300, a screen 480 high gives 400 and one 800 high gives 340. One 667 high
    // gives 200, which the lower bound of sum + 24 then lifts to 324.
    const double height = screenHeight > 736.1 ? sum + 40 : sum + headerOffset(screenHeight);
    // The offsets of the small screens make room that the content needs; never cut the content.
    m_headView->resize(width, int(std::max(height, sum + 24)));
    // Handed over last, when the header has its final height.
    m_tableView->setTableHeaderView(m_headView);
}

// Works from the count in m_inputs, not from the loaded list, so the height is known before the
// praises arrive and doesn't change with them. A count of 0 gives 60% of the screen height, which
// keeps the empty tab from collapsing.
int LQTaskInfosViewController::praiseFooterHeight() const
{
    const double width = HomeworkLook::screenWidth();
    if (m_inputs.praiseCount == 0)
        return int(0.6 * HomeworkLook::screenHeight());
    return int((m_inputs.praiseCount / 4 + 1) * ((width - 100) / 4 + 20) + 40);
}

// Builds the content of both tabs at once, in the same place under a bar 40 high; the tab handlers
// then only show one and hide the other. The praise tab starts as the chosen one.
void LQTaskInfosViewController::buildFooter()
{
    const int width = int(HomeworkLook::screenWidth());
    m_footView = new QWidget;
    m_footView->setObjectName(QStringLiteral("infosFoot"));
    m_footView->setStyleSheet(QStringLiteral("#infosFoot { background: white; }"));
    auto *bar = new QWidget(m_footView);
    bar->setGeometry(0, 0, width, 40);
    const auto tabStyle = QStringLiteral("QPushButton { color: #555555; border: 0; font-size: 16px; }"
                                         "QPushButton:checked { color: %1; }")
                              .arg(HomeworkLook::green().name());
    m_praiseBtn = new QPushButton(QStringLiteral("点赞"), bar);
    m_praiseBtn->setGeometry(8, 0, 44, 38);
    m_commentBtn = new QPushButton(QStringLiteral("评论"), bar);
    m_commentBtn->setGeometry(52, 0, 44, 38);
    for (auto *tab : {m_praiseBtn, m_commentBtn}) {
        tab->setCheckable(true);
        tab->setStyleSheet(tabStyle);
    }
    m_praiseBtn->setChecked(true);
    connect(m_praiseBtn, &QPushButton::clicked, this, &LQTaskInfosViewController::praiseBtnClick);
    connect(m_commentBtn, &QPushButton::clicked, this, &LQTaskInfosViewController::commentBtnClick);
    auto *line = new QWidget(bar);
    line->setStyleSheet(QStringLiteral("background: rgb(236,236,236);"));
    line->setGeometry(0, 39, width, 1);
    m_goLabel = new QWidget(bar);
    m_goLabel->setStyleSheet(QStringLiteral("background: %1;").arg(HomeworkLook::green().name()));
    // The marker's x equals that of the tab it underlines: 8 for praises, and 52 when
    // commentBtnClick moves it.
    m_goLabel->setGeometry(8, 38, 44, 2);
    m_inputBtn = new QPushButton(QStringLiteral("✎"), bar);
    m_inputBtn->setObjectName(QStringLiteral("inputBtn"));
    m_inputBtn->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 0; font-size: 20px; }")
                                  .arg(HomeworkLook::green().name()));
    m_inputBtn->setGeometry(width - 40, 0, 40, 40);
    connect(m_inputBtn, &QPushButton::clicked, this, &LQTaskInfosViewController::inputBtnClick);

    m_praiseGrid = new QWidget(m_footView);
    m_tableViewT = new platform::TableView(platform::TableView::Style::Plain, m_footView);
    m_tableViewT->setShowsVerticalScrollIndicator(false);
    // Only the comment table gets this controller as data source, so the row methods below can
    // ignore which table is asking.
    m_tableViewT->setDataSource(this);
    m_tableViewT->setDelegate(this);
    m_tableViewT->registerCellFactory(kCommentCell, [] { return new LQTaskInfoCommentCell; });
    m_tableViewT->hide();
    QPointer<LQTaskInfosViewController> self(this);
    // Pulls ask again after two seconds, as the lists of this screen always did.
    m_tableViewT->setRefreshHeader([self] {
        // The controller is the timer's context object, so the call is dropped if it is destroyed
        // during the two seconds.
        QTimer::singleShot(2000, self, [self] {
            if (!self)
                return;
            self->loadComments(false);
            // The header has to be stopped here, as loadComments ends only the footer. It stops
            // once the request is sent, not when the reply comes.
            self->m_tableViewT->refreshHeader()->endRefreshing();
        });
    })->setLastUpdatedTimeHidden(true);
    m_tableViewT->setRefreshFooter([self] {
        QTimer::singleShot(2000, self, [self] {
            if (!self)
                return;
            // The footer is not ended here: loadComments does that when the reply arrives, because
            // it must know whether the page was empty.
            self->loadComments(true);
        });
    });
    setFooterHeight(praiseFooterHeight());
}

// The grid and the comment table get the same area below the tab bar, whichever of them is shown.
// The footer is handed to the outer table again after each resize, so that the table works with
// the new height.
void LQTaskInfosViewController::setFooterHeight(int height)
{
    const int width = int(HomeworkLook::screenWidth());
    m_footView->resize(width, height);
    m_praiseGrid->setGeometry(0, 40, width, height - 40);
    m_tableViewT->setGeometry(10, 40, width - 20, height - 40);
    m_tableView->setTableFooterView(m_footView);
}

void LQTaskInfosViewController::fillPraiseGrid()
{
    // Direct children only: each item deletes its own avatar and label, and a list that held those
    // too would delete them twice.
    qDeleteAll(m_praiseGrid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // The 100 is five gaps of 20 around and between four columns. On a screen 375 wide a side is
    // 68.75.
    const double side = (HomeworkLook::screenWidth() - 100) / 4;
    for (int i = 0; i < m_praiseList.size(); ++i) {
        const auto &praise = m_praiseList.at(i);
        auto *item = new QWidget(m_praiseGrid);
        // Item 5 falls in column 1 of row 1, so with a side of 68.75 it stands at x 108 and y 128.
        // The item is 20 taller than the avatar to make room for the name.
        item->setGeometry(int(20 + (i % 4) * (side + 20)), int(20 + (i / 4) * (side + 40)), int(side), int(side + 20));
        auto *avatar = new platform::ImageView(item);
        avatar->setGeometry(0, 0, int(side), int(side));
        avatar->setCornerRadius(5);
        HomeworkLook::loadPicture(avatar, praise.picturePath, QStringLiteral("teacherholderImage"));
        auto *nick = platform::plainLabel(item, 12, Qt::darkGray);
        nick->setAlignment(Qt::AlignCenter);
        nick->setGeometry(0, int(side), int(side), 20);
        nick->setText(praise.nick);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        item->show();
    }
}

// Fetches the praises and rebuilds the grid. The list is cleared only after a good reply, so a
// failure leaves the old praises in place.
void LQTaskInfosViewController::loadPraises()
{
    const int generation = ++m_praiseGeneration;
    ++m_pending;
    QPointer<LQTaskInfosViewController> self(this);
    LQHttpDownload::download(
        OCAssignmentService::kPraiseListAction, {{QStringLiteral("completaId"), m_inputs.completasId}},
        [self, generation](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // Counted down before the generation check, so stale and failed replies also end their
            // share of isFetching.
            --self->m_pending;
            if (generation != self->m_praiseGeneration)
                return;
            if (error) {
                self->showMessageWithHUD(error->domain);
                return;
            }
            // The request may get through and still be refused; any status but 1 counts as a
            // failure.
            if (LQHttpDownload::statusOf(json) != 1) {
                self->showMessageWithHUD(kFetchFailed);
                return;
            }
            self->m_praiseList.clear();
            // A reply without "praiseList" yields an empty array, and the grid is then emptied.
            for (const auto &value : json.object().value(QLatin1String("praiseList")).toArray())
                self->m_praiseList.append(LQTaskInfoPraiseModel::infoPraiseWithDict(value.toObject()));
            self->fillPraiseGrid();
        });
}

void LQTaskInfosViewController::loadComments(bool more)
{
    // A request for more keeps the current number. If it leaves with 3 and a refresh then raises
    // the number to 4, its reply is dropped instead of being appended to the new list.
    const int generation = more ? m_commentGeneration : ++m_commentGeneration;
    ++m_pending;
    // The next page starts at the number of comments held: with 10 in the list it asks from 10 on.
    const QString start = more ? QString::number(m_discussList.size()) : QStringLiteral("0");
    QPointer<LQTaskInfosViewController> self(this);
    LQHttpDownload::download(
        OCAssignmentService::kDisscussListAction,
        {{QStringLiteral("disscussStart"), start},
         {QStringLiteral("disscussLimit"), QString::number(kCommentLimit)},
         {QStringLiteral("completaId"), m_inputs.completasId}},
        [self, generation, more](const QByteArray &, const QJsonDocument &json,
                                 const std::optional<platform::Error> &error) {
            if (!self)
                return;
            --self->m_pending;
            if (generation != self->m_commentGeneration)
                return;
            auto *footer = self->m_tableViewT->refreshFooter();
            if (error) {
                // Only a request for more comes from the footer, so only then is there a footer to
                // end.
                if (more)
                    footer->endRefreshing();
                self->showMessageWithHUD(error->domain);
                return;
            }
            if (LQHttpDownload::statusOf(json) != 1) {
                if (more)
                    footer->endRefreshing();
                self->showMessageWithHUD(kFetchFailed);
                return;
            }
            // The page is read completely before m_discussList is touched, and the failure paths
            // return earlier, so the rows shown stay as they were on an error.
            QList<LQTaskInfoCommentModel> page;
            for (const auto &value : json.object().value(QLatin1String("disscussList")).toArray())
                page.append(LQTaskInfoCommentModel::infoCommentWithDict(value.toObject()));
            if (more) {
                // Only an empty page marks the end of the list. A short page, say 4 of 10, leaves
                // the footer usable, and the next pull finds the end.
                if (page.isEmpty())
                    footer->endRefreshingWithNoMoreData();
                else
                    footer->endRefreshing();
                self->m_discussList.append(page);
            } else {
                self->m_discussList = page;
                // The footer may have been closed at the end of the old list; a new first page
                // opens it again.
                footer->resetNoMoreData();
            }
            self->m_tableViewT->reloadData();
        });
}

int LQTaskInfosViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_discussList.size());
}

qreal LQTaskInfosViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // At least 50, so the avatar, which ends at 38, fits beside a short comment. A row past the
    // end gets 0.
    return indexPath.row < m_discussList.size() ? std::max(m_discussList.at(indexPath.row).cellHeight, 50.0) : 0;
}

platform::TableViewCell *LQTaskInfosViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                         const platform::IndexPath &indexPath)
{
    // The cast holds because the factory registered under kCommentCell makes this type and no
    // other.
    auto *cell = static_cast<LQTaskInfoCommentCell *>(tableView->dequeueReusableCell(kCommentCell, indexPath));
    cell->setCommentModel(m_discussList.at(indexPath.row));
    return cell;
}

void LQTaskInfosViewController::praiseBtnClick()
{
    // A checkable button toggles itself when clicked. Setting both states here keeps a click on
    // the tab already chosen from switching it off.
    m_praiseBtn->setChecked(true);
    m_commentBtn->setChecked(false);
    m_praiseGrid->show();
    m_tableViewT->hide();
    m_goLabel->move(8, 38);
    // Takes the focus from the comment field too, which ends the typing when the user leaves the
    // comments.
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    setFooterHeight(praiseFooterHeight());
}

void LQTaskInfosViewController::commentBtnClick()
{
    m_praiseBtn->setChecked(false);
    m_commentBtn->setChecked(true);
    m_praiseGrid->hide();
    m_tableViewT->show();
    m_goLabel->move(52, 38);
    const double screenHeight = HomeworkLook::screenHeight();
    // The height handed over only picks one of two sizes. On a screen 667 high, 300 gives 400
    // (60%) and 500 gives the full 667; longer lists scroll inside the inner table.
    setFooterHeight(int(m_inputs.commentsViewheight < 0.6 * screenHeight ? 0.6 * screenHeight : screenHeight));
    m_tableViewT->reloadData();
}

void LQTaskInfosViewController::inputBtnClick()
{
    // Switches to the comments first, so the tab that will show the new comment is open while it
    // is typed.
    commentBtnClick();
    m_commentSubmitView->show();
    // The bar overlaps the bottom of the outer table and has to lie above it.
    m_commentSubmitView->raise();
    m_commentTextField->setFocus();
}

// An empty field is ignored silently, while one with only spaces gets a message. The text is sent
// as typed, without trimming. The field is cleared and the bar hidden only on success, so after a
// failure the text is still there to be sent again.
void LQTaskInfosViewController::sendComment()
{
    const auto text = m_commentTextField->text();
    if (text.isEmpty())
        return;
    if (text.trimmed().isEmpty()) {
        showMessageWithHUD(kEmptyComment);
        return;
    }
    m_commentTextField->clearFocus();
    QPointer<LQTaskInfosViewController> self(this);
    OCAssignmentService::addAssignmentsDisscussWithContent(
        text, m_inputs.completasId.toLongLong(), std::nullopt, std::nullopt,
        [self](const QJsonValue &) {
            if (!self)
                return;
            self->showMessageWithHUD(kCommented);
            self->loadPraises();
            self->loadComments(false);
            self->m_commentTextField->clear();
            self->m_commentSubmitView->hide();
            // Posted only once the comment is stored, so an observer that loads anew can find it.
            platform::NotificationCenter::defaultCenter().post(kCommentNotification);
        },
        [self](const platform::Error &) {
            if (self)
                self->showMessageWithHUD(kCommentFailed);
        });
}

// Also guards the pointers: the other methods read m_inputs.model and its video only after this
// has returned true.
bool LQTaskInfosViewController::hasVideo() const
{
    if (!m_inputs.model)
        return false;
    const auto video = m_inputs.model->contentModel.videoModel();
    return video && !video->videoPath.isEmpty();
}

void LQTaskInfosViewController::layoutHeaderVideo()
{
    auto *manager = LQSmallVideoManager::sharedInstance();
    // Set before the check for a clip, so the shared manager points at this screen even when there
    // is nothing to play.
    manager->setVideoTableVC(this);
    manager->setVideoTable(m_tableView);
    if (!hasVideo()) {
        m_headView->videoView()->hide();
        return;
    }
    m_headView->videoView()->show();
    // The clip's area shares its container with the picture views and must lie above them.
    m_headView->videoView()->raise();
    manager->setIsSingleView(true);
    manager->singleTapResponseToView(m_headView);
    manager->layoutSingleVideoWithModel(*m_inputs.model->contentModel.videoModel(), m_headView, m_inputs.indexpath);
}

void LQTaskInfosViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Done on each appearance and not once in viewDidLoad, because the manager is shared and
    // another screen may have set it in between.
    layoutHeaderVideo();
}

void LQTaskInfosViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    // The clip is stopped on leaving, so it doesn't play on behind the next screen.
    if (hasVideo())
        HomeworkLook::stopRowVideo(m_inputs.model->contentModel);
}

void LQTaskInfosViewController::editBtnClick()
{
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    QPointer<LQTaskInfosViewController> self(this);
    // "确定" stands in the cancel place (index 0), "取消" at index 1.
    auto *alert = new platform::AlertView(kDeleteTitle, {}, QStringLiteral("确定"), {QStringLiteral("取消")},
                                          [self](platform::AlertView *, int index) {
                                              // Only index 0 deletes; any other answer leaves the
                                              // submission as it is.
                                              if (self && index == 0)
                                                  self->deleteSubmission();
                                          });
    alert->show();
}

// Runs only after the alert has been confirmed. On success the notifications go out before the
// screen is left; on failure the screen stays open with a message.
void LQTaskInfosViewController::deleteSubmission()
{
    QPointer<LQTaskInfosViewController> self(this);
    OCAssignmentService::deleteCompletaById(
        m_inputs.completasId.toLongLong(),
        [self] {
            if (!self)
                return;
            // Uses the status HUD and not the screen's own message, since goBack leaves this
            // screen right after.
            platform::StatusHUD::showSuccessWithStatus(kDeleted);
            auto &center = platform::NotificationCenter::defaultCenter();
            center.post(kStatusNotification);
            center.post(kInfoNotification);
            self->goBack();
        },
        [self](const platform::Error &) {
            if (self)
                self->showMessageWithHUD(kDeleteFailed);
        });
}
