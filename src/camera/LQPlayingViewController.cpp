/*
 * Lists the school's cameras, plays the chosen one in a single display view laid over its row or
 * over the whole screen, and shows the school's video contact below. A refresh runs text(), then
 * loadCamersInfo, which builds tree nodes, looks up their relays on a pool thread and hands the
 * result to the table. Choosing a row stops the old playback, sets the current node, moves the
 * display view and calls startPlaying, whose blocks bring frames and codes. Two counters, one for
 * lists and one for playbacks, let late answers be recognised and dropped.
 */
#include "camera/LQPlayingViewController.h"

#include "ui/ScreenRegistry.h"
#include "camera/LQChoseLinkerViewController.h"
#include "camera/LQMonitorVideoService.h"
#include "camera/LQNewLinkerViewController.h"
#include "camera/LQVyrSDKWrapper.h"
#include "camera/TreeNode.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "ui/BarItemButton.h"
#include "util/NSDateUtils.h"
#include "util/UIAlertViewAutoDisappear.h"

#include "VyrSDK/VyrService/Internal/VyrSDK.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QUuid>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

namespace {

const QString kOpenTimeFormat = QStringLiteral("开放时间:%1");
const QString kOpenTimeRangeFormat = QStringLiteral("开放时间:%1~%2");
const QString kAllDay = QStringLiteral("00:00~24:00");
const QString kOfflineTitleFormat = QStringLiteral("%1 (离线)");
const QString kNoCamerasText = QStringLiteral("暂无可观看的摄像头");
// The server's answer for a school without cameras.
constexpr int kNoCamerasStatus = -130;
const QString kScreenShotFolder = QStringLiteral("CamerScreenShort");
const QString kAlbumFolder = QStringLiteral("PhotoAlbum");
constexpr int kLoadNewDataDelayMs = 2000;
const QString kVirtualRootTitle = QStringLiteral("root");
const QColor kListGrey = QColor::fromRgbF(0.9333333373069763, 0.9333333373069763, 0.9333333373069763);
const QColor kFooterGrey = QColor::fromRgbF(0.8666666746139526, 0.8666666746139526, 0.8666666746139526);
constexpr int kContactBarHeight = 64;
constexpr int kContactPictureSide = 44;
constexpr int kFooterHeight = 8;
constexpr int kPlayErrorDelayMs = 1000;
constexpr int kOfflineAlertSeconds = 1;

// Shared by all instances of this screen; it is set on entering full screen, cleared on leaving it
// and read through idleTimerDisabled().
bool s_idleTimerDisabled = false;

std::function<void(const QUrl &)> &openUrlHandler()
{
    // Made on first use and returned by reference, so setOpenUrlHandler can replace it for the
    // whole process.
    static std::function<void(const QUrl &)> handler = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return handler;
}

// The empty-list view's height by the phone's screen height; taller screens
// keep the default.
int emptyViewHeightFor(int screenHeight, int fallback)
{
    // The steps must stay in ascending order, since the first one that is high enough wins. A
    // height of 667 passes over 480.1 and 568.1 and gives 150; 812 passes them all and gives the
    // fallback.
    const struct { double upTo; int height; } steps[] = {{480.1, 80}, {568.1, 100}, {667.1, 150}, {736.1, 170}};
    for (const auto &step : steps) {
        if (screenHeight <= step.upTo)
            return step.height;
    }
    return fallback;
}

QIcon roundIcon(const QImage &image, int side)
{
    // Drawn at double size for dense screens: a side of 44 makes an 88-pixel pixmap that is shown
    // 44 wide. The image is stretched to the square, and the clip cuts it to a circle.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, side * 2, side * 2));
    painter.setClipPath(clip);
    painter.drawImage(QRectF(0, 0, side * 2, side * 2), image);
    // Painting has to end before the pixmap is changed. The ratio is set afterwards so that the
    // coordinates above count real pixels.
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// A phone number that may go into a "tel:" address: digits, "+" and "-".
bool isDialable(const QString &number)
{
    static const QRegularExpression allowed(QStringLiteral("^[0-9+\\-]+$"));
    return allowed.match(number).hasMatch();
}

} // namespace

LQPlayingViewController::LQPlayingViewController(QWidget *parent)
    : BaseViewController(parent),
      m_tableView(new platform::TableView(platform::TableView::Style::Plain, this)),
      m_displayView(new LQMonitorDisplayView(this)),
      m_emptyAndLinerView(new QWidget(m_tableView)),
      m_contactBar(new QWidget(this)),
      m_linkerImageBtn(new QPushButton(m_contactBar)),
      m_linkerNameLabel(new QLabel(m_contactBar)),
      m_linkerPhoneLabel(new QLabel(m_contactBar)),
      m_callButton(new QPushButton(kCallTitle, m_contactBar))
{
    setHidesBottomBarWhenPushed(true);
    // Stays hidden until a camera is chosen, when placeDisplayViewOverCell shows it.
    m_displayView->hide();
}

LQPlayingViewController::~LQPlayingViewController()
{
    // The wrapper may still hold blocks of this screen; they check their
    // guard, and nothing may keep playing a picture nobody sees.
    if (m_currentSelectedNode)
        LQVyrSDKWrapper::shareInstance()->stopPlayOnFinish({});
}

// ---- opening

void LQPlayingViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_flagVideoOffline = false;
    setTitleMessage(kTitle);
    const auto &defaults = platform::UserDefaults::standard();
    if (defaults.boolForKey(kAlertWhenPlayVideoInWifiKey))
        monitorNetwork();

    m_emptyAndLinerView->hide();
    // The longer side counts as the height, so the result is the same whichever way the phone is
    // held. Without a window 667 stands in for it.
    const auto *window = platform::PhoneWindow::keyWindow();
    const int screenHeight = window ? qMax(window->width(), window->height()) : 667;
    m_emptyAndLinerViewHigh = emptyViewHeightFor(screenHeight, m_emptyAndLinerViewHigh);
    auto *emptyLayout = new QHBoxLayout(m_emptyAndLinerView);
    auto *emptyLabel = new QLabel(kNoCamerasText, m_emptyAndLinerView);
    // The failure branch of text() finds the label by this name to change its wording.
    emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    emptyLabel->setTextFormat(Qt::PlainText);
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setStyleSheet(QStringLiteral("color: rgb(150,150,150); font-size: 15px;"));
    emptyLayout->addWidget(emptyLabel);

    m_tableView->setBackgroundColor(kListGrey);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setAllowsSelection(false);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // cellForRowAtIndexPath casts the dequeued cell to LQPlayItemCell without a check, so this
    // factory must go on making that type.
    m_tableView->registerCellFactory(LQPlayItemCell::kReuseIdentifier, [] { return new LQPlayItemCell; });
    QPointer<LQPlayingViewController> self(this);
    auto *header = m_tableView->setRefreshHeader([self] {
        if (self)
            self->text();
    });
    header->setLastUpdatedTimeHidden(true);

    setLeftItemWithWithTitle({});
    // The button that opens the contact menu is given for exactly "Y"; a missing value or any
    // other text leaves it out.
    if (defaults.string(kIsDirectorKey) == QLatin1String("Y"))
        setRightItemWithTitle({});
    buildContactBar();

    // The shorter side is used so that a start in landscape gives the same rows. 375 * 0.5625 =
    // 210.9 is the height of the whole row, title strip included.
    const int width = window ? qMin(window->width(), window->height()) : 375;
    m_displayViewHeight = width * 0.5625;
    m_displayView->setDelegate(this);
    m_displayView->setState(LQMonitorDisplayStateLoading);
    layoutViews();
    // The first load comes by way of the header, whose block calls text(). The table's data
    // source, delegate and geometry are set before it for that reason.
    header->beginRefreshing();
}

void LQPlayingViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The base turns every appearing screen to portrait; the bar may have
    // been hidden by a full-screen picture.
    if (auto *navigation = navigationController(); navigation && !m_fullScreen)
        navigation->setNavigationBarHidden(false);
}

void LQPlayingViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    // Playback ends when the screen goes out of view, and viewWillAppear does not start it again;
    // the play button does.
    stopPlayVideo();
}

void LQPlayingViewController::buildContactBar()
{
    m_contactBar->setAutoFillBackground(true);
    QPalette palette = m_contactBar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_contactBar->setPalette(palette);
    m_linkerImageBtn->setFixedSize(kContactPictureSide, kContactPictureSide);
    m_linkerImageBtn->setIconSize(QSize(kContactPictureSide, kContactPictureSide));
    m_linkerImageBtn->setFlat(true);
    m_linkerImageBtn->setStyleSheet(QStringLiteral("border: none;"));
    m_linkerNameLabel->setTextFormat(Qt::PlainText);
    m_linkerNameLabel->setStyleSheet(QStringLiteral("font-size: 15px; color: black;"));
    m_linkerPhoneLabel->setTextFormat(Qt::PlainText);
    m_linkerPhoneLabel->setStyleSheet(QStringLiteral("font-size: 13px; color: rgb(120,120,120);"));
    m_callButton->setCursor(Qt::PointingHandCursor);
    m_callButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(76,127,43); border-radius: 4px;"
                                               " padding: 4px 14px; font-size: 14px; }"));
    auto *caption = new QLabel(QStringLiteral("视频联系人"), m_contactBar);
    caption->setStyleSheet(QStringLiteral("font-size: 12px; color: rgb(150,150,150);"));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(caption);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_linkerNameLabel);
    nameRow->addWidget(m_linkerPhoneLabel, 1);
    texts->addLayout(nameRow);
    auto *row = new QHBoxLayout(m_contactBar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(m_linkerImageBtn);
    row->addLayout(texts, 1);
    row->addWidget(m_callButton);
    // The contact's picture and the call button do the same thing.
    connect(m_linkerImageBtn, &QPushButton::clicked, this, &LQPlayingViewController::phoneLinkerClick);
    connect(m_callButton, &QPushButton::clicked, this, &LQPlayingViewController::phoneLinkerClick);
}

void LQPlayingViewController::setRightItemWithTitle(const QString &)
{
    // The title argument is ignored; the button carries an image alone.
    BarItemButton::Look look;
    look.image = platform::imageNamed(QStringLiteral("linker.png"));
    auto *button = new BarItemButton(look);
    button->resize(button->sizeHint());
    connect(button, &QAbstractButton::clicked, this, &LQPlayingViewController::rightItemBtnClicked);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(button));
}

void LQPlayingViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // Layout runs first, with the old full-screen flag. If the orientation turns out to have
    // changed, deviceOrientationDidChange sets the flag and puts the views in place itself.
    layoutViews();
    deviceOrientationDidChange();
}

void LQPlayingViewController::layoutViews()
{
    // In full screen the list and the contact bar keep their old geometry, so leaving it has to
    // run this method again with the flag cleared.
    if (m_fullScreen) {
        m_displayView->setGeometry(rect());
        return;
    }
    const int contactHeight = kContactBarHeight;
    m_tableView->setGeometry(0, 0, width(), qMax(0, height() - contactHeight));
    // The table reaches up under the navigation bar, so its content starts below the guide. The -8
    // equals kFooterHeight and takes the strip after the last camera out of the scroll range; keep
    // the two in step.
    m_tableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, -8));
    m_contactBar->setGeometry(0, height() - contactHeight, width(), contactHeight);
    m_emptyAndLinerView->setGeometry(0, topLayoutGuide(), width(), m_emptyAndLinerViewHigh);
}

// ---- the list

void LQPlayingViewController::text()
{
    // Each refresh takes a new number. If a second one starts while the first is waiting, the
    // counter goes from 1 to 2, and the answer that carries 1 fails the test in current and is
    // dropped.
    const int generation = ++m_listGeneration;
    m_listLoading = true;
    QPointer<LQPlayingViewController> self(this);
    const auto current = [self, generation] { return self && generation == self->m_listGeneration; };
    CameraModel::getCameraModelArray(
        [self, current](const QList<CameraModel> &cameras) {
            if (!current())
                return;
            self->m_emptyAndLinerView->hide();
            // The models are replaced now, but the rows go on showing the old nodes until
            // loadCamersInfo has its relays. The refresh header also keeps turning until then.
            self->m_camerModelArray = cameras;
            self->loadCamersInfo();
            self->getAndSetCameraLinker();
        },
        [self, current](const platform::Error &error) {
            if (!current())
                return;
            self->m_listLoading = false;
            self->showMessageWithHUD(error.domain);
            self->endRefreshing();
            // The number of sections comes from this list, so clearing it empties the table before
            // the empty view is laid over it.
            self->m_camerArray.clear();
            self->reloadTable();
            // "No cameras" is for a school without any; a list that did not come says why.
            if (auto *label = self->m_emptyAndLinerView->findChild<QLabel *>(QStringLiteral("emptyLabel")))
                label->setText(error.code == kNoCamerasStatus ? kNoCamerasText : error.domain);
            self->m_emptyAndLinerView->show();
            self->m_emptyAndLinerView->raise();
            // The contact is fetched after a failure too, so a school without cameras can still be
            // called.
            self->getAndSetCameraLinker();
        });
}

std::shared_ptr<TreeNode> LQPlayingViewController::makeCameraNode(const CameraModel &model,
                                                                  const std::shared_ptr<TreeNode> &root)
{
    auto node = std::make_shared<TreeNode>();
    node->expanded = false;
    node->hidden = false;
    node->isOnline = model.isActive();
    // The shared parent of all nodes of one load; its maker also keeps it in m_virtualRoots, so it
    // lives on after the building method returns.
    node->p_node = root;
    node->title = model.cameraName;
    node->key = model.cameraSignature;
    node->deviceID = model.cameraSignature;
    auto record = std::make_unique<VyrTreeNodeData>();
    record->camera = std::make_unique<VyrNetTreeSXT>();
    record->camera->cameraId = model.cameraSignature.toStdString();
    record->camera->cameraName = model.cameraName.toStdString();
    // Marks the camera as having no relay port until applyRelay fills one in.
    record->camera->transpondPort = -1;
    // The node holds a plain pointer while m_records owns the record, so a record must stay in
    // m_records as long as a node may be used. The pointer has to be taken before the move, which
    // leaves the local one null.
    node->m_pNodeData = record.get();
    m_records.push_back(std::move(record));
    return node;
}

LQPlayingViewController::Relay LQPlayingViewController::lookupRelay(const std::string &cameraId)
{
    Relay relay;
    std::string host;
    int port = -1;
    // Just a result of 1 means that host and port were filled in; otherwise the relay keeps its
    // default values. It runs on a pool thread during a load, so it works from its argument and
    // touches no member.
    if (VyrGetTranspondInfo(cameraId, host, port) == 1) {
        relay.host = host;
        relay.port = port;
    }
    return relay;
}

void LQPlayingViewController::applyRelay(TreeNode &node, const Relay &relay)
{
    // A node without a camera record is left as it is.
    if (!node.m_pNodeData || !node.m_pNodeData->camera)
        return;
    node.m_pNodeData->camera->transpondIP = relay.host;
    node.m_pNodeData->camera->transpondPort = relay.port;
}

QList<std::shared_ptr<TreeNode>> LQPlayingViewController::getCamerNodeArrayByCamerModelArray(
    const QList<CameraModel> &models)
{
    // Builds the same nodes as loadCamersInfo, but looks up each relay on the spot, so the caller
    // waits for all lookups in turn.
    auto root = std::make_shared<TreeNode>();
    root->title = kVirtualRootTitle;
    m_virtualRoots.push_back(root);
    QList<std::shared_ptr<TreeNode>> nodes;
    for (const auto &model : models) {
        auto node = makeCameraNode(model, root);
        applyRelay(*node, lookupRelay(model.cameraSignature.toStdString()));
        nodes.append(node);
    }
    return nodes;
}

void LQPlayingViewController::loadCamersInfo()
{
    m_flagVideoOffline = true;
    // Asked again at each load because the setting may have been switched on since the screen
    // opened.
    if (platform::UserDefaults::standard().boolForKey(kAlertWhenPlayVideoInWifiKey))
        monitorNetwork();
    // The nodes as the builder makes them; the relay lookups, which wait on
    // the camera cloud, run off the main thread one after another and are
    // filled in before the list shows the nodes.
    auto root = std::make_shared<TreeNode>();
    root->title = kVirtualRootTitle;
    m_virtualRoots.push_back(root);
    QList<std::shared_ptr<TreeNode>> nodes;
    std::vector<std::string> cameraIds;
    for (const auto &model : std::as_const(m_camerModelArray)) {
        nodes.append(makeCameraNode(model, root));
        // The ids are copied in node order, so the worker needs neither models nor nodes and its
        // results can be matched by index.
        cameraIds.push_back(model.cameraSignature.toStdString());
    }
    m_listLoading = true;
    // The number of the load in progress is taken over, not raised, so a newer text() makes this
    // result stale as well.
    const int generation = m_listGeneration;
    QPointer<LQPlayingViewController> self(this);
    // The worker carries the nodes along without reading them; their records belong to the screen,
    // which may be gone by the time the lookups end.
    QThreadPool::globalInstance()->start([self, generation, nodes, cameraIds] {
        auto relays = std::make_shared<std::vector<Relay>>();
        for (const auto &id : cameraIds)
            relays->push_back(lookupRelay(id));
        // The result is posted to the application object, which lives on the main thread. The
        // screen is not used as the target because it could be destroyed while the worker is
        // running; its QPointer is tested once back on the main thread.
        auto *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, generation, nodes, relays] {
                // A newer load replaced this one: its nodes are never shown.
                if (!self || generation != self->m_listGeneration)
                    return;
                // Entry i of both lists belongs to the same camera: three cameras give nodes 0 to
                // 2 and relays 0 to 2.
                for (qsizetype i = 0; i < nodes.size(); ++i)
                    applyRelay(*nodes.at(i), relays->at(size_t(i)));
                // The list is swapped directly before the reload, both on the main thread, so the
                // table does not ask for a section that is missing.
                self->m_camerArray = nodes;
                self->m_listLoading = false;
                self->reloadTable();
                self->endRefreshing();
            },
            Qt::QueuedConnection);
    });
}

void LQPlayingViewController::reloadTable()
{
    m_tableView->reloadData();
    // A reload can put cells on top of the picture, so it is raised again. In full screen its
    // parent is this screen and not the table's content, and it is left alone.
    if (m_displayView->parentWidget() == m_tableView->contentView())
        m_displayView->raise();
}

void LQPlayingViewController::endRefreshing()
{
    if (auto *header = m_tableView->refreshHeader())
        header->endRefreshing();
}

QString LQPlayingViewController::openTimeText(const CameraModel &camera)
{
    // A camera counts as open all day when both times are null. With one of them set it goes
    // through the range text.
    if (camera.startTime.isNull() && camera.endTime.isNull())
        return kOpenTimeFormat.arg(kAllDay);
    return kOpenTimeRangeFormat.arg(NSDateUtils::stringTime(NSDateUtils::dateFromString(camera.startTime)),
                                    NSDateUtils::stringTime(NSDateUtils::dateFromString(camera.endTime)));
}

int LQPlayingViewController::numberOfSectionsInTableView(platform::TableView *)
{
    // Each camera is a section with one row, which gives it a footer as a gap. A section number is
    // therefore an index into m_camerArray.
    return int(m_camerArray.size());
}

int LQPlayingViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return 1;
}

platform::TableViewCell *LQPlayingViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                       const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQPlayItemCell *>(tableView->dequeueReusableCell(LQPlayItemCell::kReuseIdentifier, indexPath));
    const int section = indexPath.section;
    // An index outside the list returns the cell unfilled, as the table needs a cell in any case.
    if (section < 0 || section >= m_camerArray.size())
        return cell;
    const auto &node = m_camerArray.at(section);
    // Hours come from the models and titles from the nodes, paired by index. During a reload the
    // new models are in place before their nodes, so the two lists can differ in length for a
    // while.
    if (section < m_camerModelArray.size())
        cell->cellOpenTimeLabel()->setText(openTimeText(m_camerModelArray.at(section)));
    // Cells are reused, so both branches set colour and text; otherwise a row could keep the grey
    // of an offline camera shown in it before.
    if (node->isOnline) {
        cell->cellTitleLabel()->setStyleSheet(QStringLiteral("font-size: 15px; color: black;"));
        cell->cellTitleLabel()->setText(node->title);
    } else {
        cell->cellTitleLabel()->setStyleSheet(QStringLiteral("font-size: 15px; color: gray;"));
        cell->cellTitleLabel()->setText(kOfflineTitleFormat.arg(node->title));
    }
    cell->setDelegate(this);
    // Nodes are compared by identity. A reload may give the chosen camera another cell, so the
    // pointer to the current cell is renewed here.
    if (node == m_currentSelectedNode) {
        cell->setIsSelected(true);
        m_currentSelectedCell = cell;
    } else {
        cell->setIsSelected(false);
    }
    return cell;
}

qreal LQPlayingViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return m_displayViewHeight;
}

qreal LQPlayingViewController::heightForFooterInSection(platform::TableView *, int)
{
    return kFooterHeight;
}

QWidget *LQPlayingViewController::viewForFooterInSection(platform::TableView *, int section)
{
    auto *footer = new QWidget;
    footer->setAutoFillBackground(true);
    QPalette palette = footer->palette();
    // The last footer takes the colour of the list background and so disappears into it. With
    // three cameras, sections 0 and 1 get the darker strip and section 2 does not.
    palette.setColor(QPalette::Window, section == m_camerArray.size() - 1 ? kListGrey : kFooterGrey);
    footer->setPalette(palette);
    return footer;
}

// ---- playing

void LQPlayingViewController::monitorPreviewCellDidSelected(LQPlayItemCell *cell)
{
    // The old playback is stopped first, while the current node is still the old one, and even if
    // the tapped cell turns out to have no camera.
    stopPlayVideo();
    const auto indexPath = m_tableView->indexPathForCell(cell);
    if (indexPath.section < 0 || indexPath.section >= m_camerArray.size())
        return;
    if (m_currentSelectedCell)
        m_currentSelectedCell->setIsSelected(false);
    m_currentSelectedCell = cell;
    // Has to be set before startPlaying, which reads the camera from here.
    m_currentSelectedNode = m_camerArray.at(indexPath.section);
    placeDisplayViewOverCell(indexPath, m_tableView->width());
    cell->setIsSelected(true);
    startPlaying();
}

void LQPlayingViewController::placeDisplayViewOverCell(const platform::IndexPath &indexPath, int width)
{
    QRectF frame = m_tableView->rectForRowAtIndexPath(indexPath);
    // Moving the top edge keeps the bottom in place, so a row 211 high leaves a picture of 171
    // below the 40-point title strip.
    frame.setTop(frame.top() + LQPlayItemCell::kTitleStripHeight);
    frame.setWidth(width);
    // As a child of the table's content the picture scrolls with its row.
    m_displayView->setParent(m_tableView->contentView());
    m_displayView->setGeometry(frame.toRect());
    // Changing a widget's parent hides it in Qt, so it must be shown again each time.
    m_displayView->show();
    m_displayView->raise();
}

void LQPlayingViewController::startPlaying()
{
    m_isFirstImage = true;
    // Raising the number makes errors still waiting from an earlier playback stale. Pressing play
    // again on the same camera counts as a new playback too.
    const int generation = ++m_playGeneration;
    m_displayView->setState(LQMonitorDisplayStateLoading);
    QPointer<LQPlayingViewController> self(this);
    LQVyrSDKWrapper::shareInstance()->startPlay(
        m_currentSelectedNode, false,
        [self](const QImage &image) {
            if (!self)
                return;
            // The first frame ends the loading state. It also marks the camera as delivering,
            // which stopVideoAuto reads, and reloads the rows; later frames skip all this and just
            // replace the image.
            if (self->m_isFirstImage) {
                self->m_flagVideoOffline = true;
                self->reloadTable();
                self->m_displayView->setState(LQMonitorDisplayStatePlaying);
                self->m_isFirstImage = false;
            }
            ++self->m_pictureCount;
            self->m_displayView->imageView()->setImage(image);
        },
        [self, generation](const QVariant &object, int code) {
            if (self)
                self->handleMessage(object, code, generation);
        });
}

void LQPlayingViewController::handleMessage(const QVariant &object, int code, int generation)
{
    // Tested before the sign of the code, so an offline device is reported at once and does not
    // take the delayed path below.
    if (code == LQVyrSDKWrapper::kDeviceOfflineCode) {
        m_displayView->setState(LQMonitorDisplayStateStopped);
        showOfflineAlert();
        return;
    }
    QPointer<LQPlayingViewController> self(this);
    if (code < 0) {
        // A zero timer runs the handling from the event loop, after the wrapper's callback has
        // returned. That matters because the handling may call back into the wrapper to stop it.
        QTimer::singleShot(0, this, [self, code, generation] {
            // A camera chosen since then is not the one that failed.
            if (self && generation == self->m_playGeneration)
                self->processPlayBackError(code);
        });
    } else if (code == 1) {
        QTimer::singleShot(0, this, [self, object] {
            if (self)
                self->processGetParamCallback(object);
        });
    }
}

void LQPlayingViewController::processPlayBackError(int code)
{
    // The caller has just matched the number, so this is the failed playback's own. It is compared
    // again after the one-second wait, so pressing play or choosing a camera in the meantime
    // cancels the error.
    const int generation = m_playGeneration;
    QPointer<LQPlayingViewController> self(this);
    QTimer::singleShot(kPlayErrorDelayMs, this, [self, code, generation] {
        if (!self || generation != self->m_playGeneration)
            return;
        // Code -2 stops and tells the user, -10 stops silently, and other codes change nothing.
        if (code == -2) {
            self->stopPlayVideo();
            self->showOfflineAlert();
            // Set after stopPlayVideo, which clears the same flag; the other way round the value
            // would be lost.
            self->m_flagVideoOffline = true;
        } else if (code == -10) {
            self->stopPlayVideo();
        }
    });
}

void LQPlayingViewController::processGetParamCallback(const QVariant &)
{
    // The parameter value is not used; its arrival alone sets the flag.
    m_flagVideoOffline = true;
}

void LQPlayingViewController::stopPlayVideo()
{
    m_flagVideoOffline = false;
    // The block needs nothing but the display view, so it holds that weakly and not the whole
    // screen.
    QPointer<LQMonitorDisplayView> display(m_displayView);
    auto *wrapper = LQVyrSDKWrapper::shareInstance();
    // The stop is requested before isStopping() is asked. While a stop is under way, the block
    // changes the display when it finishes; otherwise the display is changed directly below.
    // Calling this with nothing playing therefore still ends in the stopped state.
    wrapper->stopPlayOnFinish([display] {
        if (display)
            display->setState(LQMonitorDisplayStateStopped);
    });
    // Nothing was playing: no stop will finish, the picture is stopped now.
    if (!wrapper->isStopping())
        m_displayView->setState(LQMonitorDisplayStateStopped);
}

void LQPlayingViewController::DisplayViewStopBtnClicked()
{
    // The display view has already put itself into the stopped state; what is left is ending the
    // playback.
    stopPlayVideo();
}

void LQPlayingViewController::DisplayViewPlayBtnClicked()
{
    // Plays m_currentSelectedNode again; the display view is already over its row or in full
    // screen, so it is not moved.
    startPlaying();
}

void LQPlayingViewController::showOfflineAlert()
{
    // The alert is given no button titles and closes by itself after a second.
    auto *alert = new platform::AlertView(QString(), kOfflineAlert, nullptr, QString(), {});
    UIAlertViewAutoDisappear::showAlertViewandAutoDisappearWithDelayTime(alert, kOfflineAlertSeconds);
}

// ---- full screen

void LQPlayingViewController::DisplayViewFullScreenBtnClicked()
{
    // This merely asks for the orientation to change. The views and m_fullScreen follow in
    // deviceOrientationDidChange, so turning the phone and pressing the button end in the same
    // code.
    if (m_fullScreen)
        platform::DeviceOrientation::exitFullScreen();
    else
        platform::DeviceOrientation::enterFullScreen();
}

void LQPlayingViewController::deviceOrientationDidChange()
{
    const auto *window = platform::PhoneWindow::keyWindow();
    // Without a chosen camera there is no picture to enlarge, so the list stays as it is when the
    // phone is turned.
    if (!window || !m_currentSelectedCell || !isViewLoaded())
        return;
    const bool landscape = platform::DeviceOrientation::isLandscape();
    // Resizes that do not change the orientation end here, which makes it fine to call this from
    // every resizeEvent.
    if (landscape == m_fullScreen)
        return;
    m_displayView->setFullScreen(landscape);
    auto *navigation = navigationController();
    if (landscape) {
        s_idleTimerDisabled = true;
        // Set before the navigation bar is touched, so a resize from here on finds the new state:
        // layoutViews fills the screen with the picture and the test above sees no change.
        m_fullScreen = true;
        if (navigation)
            navigation->setNavigationBarHidden(true);
        m_displayView->setParent(this);
        m_displayView->setGeometry(rect());
        m_displayView->show();
        m_displayView->raise();
        return;
    }
    s_idleTimerDisabled = false;
    m_fullScreen = false;
    if (navigation)
        navigation->setNavigationBarHidden(false);
    // The table needs its new geometry before the row's rectangle is asked for, or the picture
    // would be placed by the old one.
    layoutViews();
    const auto indexPath = m_tableView->indexPathForCell(m_currentSelectedCell);
    if (indexPath.section >= 0)
        placeDisplayViewOverCell(indexPath, window->width());
    reloadTable();
}

bool LQPlayingViewController::idleTimerDisabled()
{
    return s_idleTimerDisabled;
}

// ---- mobile data

void LQPlayingViewController::monitorNetwork()
{
    auto &reachability = platform::Reachability::shared();
    // Every load may come through here, so the connection is made once. A second one would show
    // each network message twice.
    if (!m_watchingNetwork) {
        m_watchingNetwork = true;
        // With this screen as context object, Qt drops the connection when the screen is
        // destroyed, so the captured pointer is not used after that.
        connect(&reachability, &platform::Reachability::statusChanged, this,
                [this](platform::Reachability::Status status) { reachabilityChanged(int(status)); });
    }
    reachability.startMonitoring();
}

void LQPlayingViewController::reachabilityChanged(int status)
{
    switch (platform::Reachability::Status(status)) {
    case platform::Reachability::Status::NotReachable:
        // Losing the network stops the picture; a change to mobile data just tells the user, and
        // playback goes on.
        stopPlayVideo();
        showMessageWithHUD(kNoNetwork);
        break;
    case platform::Reachability::Status::ViaWWAN:
        showMessageWithHUD(kMobileData);
        break;
    default:
        break;
    }
}

// ---- the video contact

void LQPlayingViewController::getAndSetCameraLinker()
{
    QPointer<LQPlayingViewController> self(this);
    LQMonitorVideoService::getLinkerWithSchoolId(
        platform::UserDefaults::standard().string(LQMonitorVideoService::kSchoolIdKey),
        [self](const QString &nick, const QString &telephone, const QString &picturePath) {
            if (!self)
                return;
            // The two labels are also where the contact is kept: phoneLinkerClick and
            // openContactScreen read name and number back from them.
            self->m_linkerNameLabel->setText(nick);
            self->m_linkerPhoneLabel->setText(telephone);
            self->showContactPicture(picturePath);
        },
        [self](const platform::Error &) {
            if (self)
                self->showMessageWithHUD(kNoContactHud);
        });
}

void LQPlayingViewController::showContactPicture(const QString &picturePath)
{
    if (picturePath.isEmpty()) {
        m_linkerImageBtn->setIcon(roundIcon(platform::imageNamed(QStringLiteral("teacherholderImage")),
                                            kContactPictureSide));
        return;
    }
    // The old picture is cleared before loading, so a former contact's face does not stand beside
    // the new name. If the load fails, the icon stays empty.
    m_linkerImageBtn->setIcon(QIcon());
    QPointer<QPushButton> button(m_linkerImageBtn);
    platform::ImageCache::shared().load(
        QUrl(LQMonitorVideoService::pictureUrl(picturePath)), m_linkerImageBtn,
        [button](const QImage &image, const std::optional<platform::Error> &error) {
            if (button && !error && !image.isNull())
                button->setIcon(roundIcon(image, kContactPictureSide));
        });
}

void LQPlayingViewController::rightItemBtnClicked()
{
    QPointer<LQPlayingViewController> self(this);
    // The order of the titles fixes the indexes that openContactScreen acts on: 0 creates a
    // contact and 1 chooses one.
    auto *sheet = new platform::ActionSheet(QString(), kCancel, QString(), {kNewContact, kChooseContact},
                                            [self](platform::ActionSheet *, int index) {
                                                if (self)
                                                    self->openContactScreen(index);
                                            });
    sheet->show();
}

void LQPlayingViewController::openContactScreen(int index)
{
    auto *navigation = navigationController();
    if (!navigation)
        return;
    if (index == 0) {
        navigation->pushViewController(new LQNewLinkerViewController, true);
    } else if (index == 1) {
        auto *chooser = new LQChoseLinkerViewController;
        const QString name = m_linkerNameLabel->text();
        const QString phone = m_linkerPhoneLabel->text();
        // The chooser is told the present contact if both name and number are known, and before it
        // is pushed, so the values are there when it opens.
        if (!name.isEmpty() && !phone.isEmpty()) {
            chooser->setLinkerName(name);
            chooser->setLinkerPhoneNum(phone);
        }
        navigation->pushViewController(chooser, true);
    }
}

QString LQPlayingViewController::formattedPhone(const QString &phone)
{
    // Eleven characters are split 3-4-4, so "12345678901" becomes "123-4567-8901". Other lengths,
    // including a number that already has its dashes, are returned unchanged.
    if (phone.size() != 11)
        return phone;
    return QStringLiteral("%1-%2-%3").arg(phone.mid(0, 3), phone.mid(3, 4), phone.mid(7, 4));
}

void LQPlayingViewController::phoneLinkerClick()
{
    // Formatting comes before the check, which is why isDialable has to accept the dashes it adds.
    const QString number = formattedPhone(m_linkerPhoneLabel->text());
    // Only a plain number becomes a "tel:" address; anything else counts
    // as no contact.
    if (number.isEmpty() || !isDialable(number)) {
        platform::AlertView::showMessage(QString(), kNoContactAlert);
        return;
    }
    QPointer<LQPlayingViewController> self(this);
    auto *alert = new platform::AlertView(kCallTitle, number, kCallTitle, {kCancel},
                                          [self](platform::AlertView *view, int index) {
                                              if (!self || index != 0 || self->m_linkerPhoneLabel->text().isEmpty())
                                                  return;
                                              const QByteArray number = QUrl::toPercentEncoding(view->message(), "+-");
                                              openUrlHandler()(QUrl(QStringLiteral("tel://") + QString::fromLatin1(number)));
                                          });
    alert->show();
}

void LQPlayingViewController::setOpenUrlHandler(std::function<void(const QUrl &)> handler)
{
    openUrlHandler() = std::move(handler);
}

// ---- offered, not yet called

void LQPlayingViewController::stopVideoAuto(LQPlayItemCell *cell)
{
    // Acts on the chosen cell alone, and just while the flag is false. The first frame sets the
    // flag, so a camera that has delivered a picture since the last stop is left playing.
    if (!m_flagVideoOffline && cell && cell == m_currentSelectedCell) {
        showOfflineAlert();
        stopPlayVideo();
    }
    m_flagVideoOffline = false;
}

void LQPlayingViewController::loadNewData()
{
    QPointer<LQPlayingViewController> self(this);
    // Nothing is fetched here: after two seconds the rows are rebuilt from the data already held
    // and the header is closed.
    QTimer::singleShot(kLoadNewDataDelayMs, this, [self] {
        if (!self)
            return;
        self->reloadTable();
        self->endRefreshing();
    });
}

QImage LQPlayingViewController::getShareImage() const
{
    const auto *wrapper = LQVyrSDKWrapper::shareInstance();
    // Gives the last live frame; a recording, or no playback at all, gives a null image, which
    // callers have to expect.
    if (wrapper->isPlaying() && !wrapper->isHistory())
        return m_displayView->imageView()->image();
    return {};
}

void LQPlayingViewController::makeTabBarHidden(bool hidden)
{
    if (auto *tabs = tabBarController())
        tabs->tabBar()->setVisible(!hidden);
}

void LQPlayingViewController::createScreenShotPath()
{
    // mkpath also succeeds when the folder exists, so this can be called before each save.
    QDir().mkpath(QDir(platform::Sandbox::documents()).filePath(kScreenShotFolder));
}

namespace {

QString screenShotFile(const QString &name)
{
    // Reading, testing and saving all build the path here, so one name leads to the same file in
    // each. Saving again under that name replaces the earlier picture.
    return QDir(QDir(platform::Sandbox::documents()).filePath(kScreenShotFolder))
        .filePath(platform::Sandbox::safeFileName(name) + QStringLiteral(".png"));
}

bool writePng(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit. If opening or encoding
    // fails, commit is not reached and an earlier file under this path stays whole.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

} // namespace

QImage LQPlayingViewController::getCamerScreenShot(const QString &name)
{
    // A missing or unreadable file gives a null image.
    return QImage(screenShotFile(name));
}

bool LQPlayingViewController::camerScreenShotIsExisted(const QString &name)
{
    return QFileInfo::exists(screenShotFile(name));
}

bool LQPlayingViewController::saveCamerScreenShot(const QString &name, const QImage &image)
{
    // QSaveFile does not create folders, so the folder has to exist before writing.
    createScreenShotPath();
    return writePng(screenShotFile(name), image);
}

bool LQPlayingViewController::saveCamerScreenShotToAlbum(const QString &name, const QImage &image)
{
    const QString folder = QDir(platform::Sandbox::documents()).filePath(kAlbumFolder);
    if (!QDir().mkpath(folder))
        return false;
    // The hash turns any camera name into plain file-name characters, and the fresh UUID gives
    // every save its own file. Repeated shots of one camera thus pile up here, where
    // saveCamerScreenShot keeps one per name.
    const QString file = string2MD5String(name) + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".png");
    return writePng(QDir(folder).filePath(file), image);
}

QString LQPlayingViewController::string2MD5String(const QString &text)
{
    // A null text is hashed as an empty one, so both give the same result.
    return platform::md5Hex(text.isNull() ? QString(QLatin1String("")) : text);
}
