/*
 * Runs the live classroom screen: it joins the room, shows the video and the document in a big
 * area and a small floating window, and lists the chat with a field to write in. viewDidLoad
 * builds the widgets, covers them with a placeholder page and then joins. The player manager
 * reports back through callbacks: a successful join removes the placeholder, and chat, join and
 * leave events become lines in m_chatLines, which feeds the table. layoutForOrientation places the
 * views for portrait or landscape. backButtonAction ends the session in a fixed order: leave the
 * room, shut the manager down, lower the viewer count, pop.
 */
#include "live/classroom/LQLivingClassroomViewController.h"

#include "live/LQLivingSummaryViewController.h"
#include "live/LiveLook.h"
#include "live/classroom/LQBarrageRenderManager.h"
#include "live/classroom/LQFlyHeartsView.h"
#include "live/classroom/LiveChatLines.h"
#include "live/classroom/LQLivePlayerLandViewController.h"
#include "live/classroom/LQLivingClassroomMessageCell.h"
#include "live/classroom/LiveRoomLook.h"
#include "live/classroom/LiveSpinningImage.h"

#include "lessons/LQLessonShare.h"
#include "platform/foundation/Reachability.h"
#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QUuid>
#include <QVariantAnimation>

using liveroomlook::imageButton;
using liveroomlook::imageWidget;
using liveroomlook::whiteLabel;

namespace {

constexpr int kToolBarHeight = 45;
constexpr int kInfoBarHeight = 40;
constexpr int kSmallWidth = 153;
constexpr int kSmallHeight = 90;

// The floating panel's resting place in portrait, just below the big picture.
QRect smallPortraitFrame(int w)
{
    // For a width of 375 this is x = 212 and y = 210 + 30 = 240. The big picture starts at y = 20
    // and ends at 230, which leaves a gap of 10.
    return QRect(w - 10 - kSmallWidth, w * 9 / 16 + 30, kSmallWidth, kSmallHeight);
}

// One flag for the whole process, not per screen: it is set when a classroom has appeared and
// cleared when one is about to disappear.
bool s_idleTimerDisabled = false;

void shadow(QWidget *view, qreal radius, qreal opacity)
{
    auto *effect = new QGraphicsDropShadowEffect(view);
    effect->setBlurRadius(radius * 2);
    effect->setOffset(0, 0);
    effect->setColor(QColor(0, 0, 0, int(opacity * 255)));
    view->setGraphicsEffect(effect);
}

QString liveIdForm(const LQEducateLiveRadioModelPtr &model)
{
    // Without a model an empty id goes through the same conversion, so callers need no null check
    // of their own.
    return liverecords::liveIdFormValue(model ? model->liveId : QString());
}

} // namespace

LQLivingClassroomViewController::LQLivingClassroomViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

LQLivingClassroomViewController::~LQLivingClassroomViewController()
{
    // After a normal exit backButtonAction has already cleared m_playerManager; this covers a
    // screen destroyed without it. The table is a child widget and outlives this destructor body,
    // so it must not keep pointing at a data source that is being taken apart.
    if (m_playerManager) {
        m_playerManager->invalidate();
    }
    if (auto *tableView = m_tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

QMap<QString, QPointer<LQLivingClassroomViewController>> &LQLivingClassroomViewController::sharePlayerManagerMap()
{
    // The map does not own the screens. Its QPointer values turn null by themselves when a screen
    // dies, but the keys stay until removed, so a reader has to check for null.
    static QMap<QString, QPointer<LQLivingClassroomViewController>> map;
    return map;
}

void LQLivingClassroomViewController::removeAllPlayerManager()
{
    sharePlayerManagerMap().clear();
}

void LQLivingClassroomViewController::removePlayerManager(const QString &uuid)
{
    sharePlayerManagerMap().remove(uuid);
}

LQLivePlayerLandViewController *LQLivingClassroomViewController::hintViewController() const
{
    return m_hintViewController;
}

bool LQLivingClassroomViewController::idleTimerDisabled()
{
    return s_idleTimerDisabled;
}

void LQLivingClassroomViewController::setLiveVideoModel(const LQEducateLiveRadioModelPtr &model)
{
    // May be called before the widgets exist: the model is then stored and viewDidLoad calls this
    // again. A null model is stored too, but the labels keep their last values.
    m_liveVideoModel = model;
    if (!m_headImageView || !model)
        return;
    m_headImageView->setImageWithURL(livelook::mainPicture(model->liveHead),
                                     platform::imageNamed(QStringLiteral("docator_headImg")));
    m_userNameLabel->setText(model->livePerson);
    m_likeCountLabel->setText(QString::number(qMax<qint64>(0, model->praiseCount)));
    m_visitorCountLabel->setText(QString::number(qMax<qint64>(0, model->liveCount)));
    m_shareButton->setVisible(model->allowShare == QStringLiteral("Y"));
    resizePlayToolBar();
}

// --- loading ---------------------------------------------------------------

void LQLivingClassroomViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // Has to run before makePlayerManager registers this screen, which happens inside
    // configLivingClassroomViewControllerUI; afterwards the map holds this screen alone.
    removeAllPlayerManager();
    const int w = UIScreenBounds::width();
    const int h = UIScreenBounds::height();
    m_smallViewPortraitFrame = smallPortraitFrame(w);
    // The screen may still be upright here, so the longer side is taken as the landscape width:
    // 375 by 667 gives x = 667 - 10 - 153 = 504.
    m_smallViewLandFrame = QRect(qMax(w, h) - 10 - kSmallWidth, 55, kSmallWidth, kSmallHeight);
    m_isLandDocOn = true;
    configLivingClassroomViewControllerUI();

    m_hintViewController = new LQLivePlayerLandViewController(this);
    m_hintViewController->setParentViewController(this);
    // Set before loadViewIfNeeded, because the page requests its cover from this model while
    // loading. Its back button goes through backButtonAction so that the room is left too.
    m_hintViewController->setLiveModel(m_liveVideoModel);
    m_hintViewController->setBackHandler([this] { backButtonAction(); });
    m_hintViewController->loadViewIfNeeded();
    m_hintViewController->setGeometry(rect());
    m_hintViewController->show();
    m_hintViewController->raise();
    // Joining is shown before joinLiving runs, since that can switch the page to the failure text
    // straight away when the model is incomplete.
    m_hintViewController->setState(1);

    joinLiving();
    setLiveVideoModel(m_liveVideoModel);
    connect(&platform::Reachability::shared(), &platform::Reachability::statusChanged, this,
            [this](platform::Reachability::Status status) {
                if (status == platform::Reachability::Status::ViaWWAN)
                    showWWANWraing();
            });
    m_liveCountTimer.setInterval(kLiveCountIntervalMs);
    connect(&m_liveCountTimer, &QTimer::timeout, this, [this] { requestLiveCount(); });
    // The first periodic request follows one full interval from now; until then the count shown
    // comes from the model or from the reply to requestAddLiveCount.
    m_liveCountTimer.start();
}

void LQLivingClassroomViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    if (auto *navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->setNavigationBarHidden(true, animated);
}

void LQLivingClassroomViewController::viewDidAppear(bool animated)
{
    CommonViewController::viewDidAppear(animated);
    s_idleTimerDisabled = true;
}

void LQLivingClassroomViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    s_idleTimerDisabled = false;
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
    // Popped: the screen below gets its bar back; covered by a screen pushed
    // on top, that screen decides.
    if (auto *navigation = navigationController();
        navigation && (navigation->topViewController() == this || !navigation->viewControllers().contains(this)))
        navigation->setNavigationBarHidden(false, animated);
}

void LQLivingClassroomViewController::configLivingClassroomViewControllerUI()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("LQLivingClassroomViewController { background: black; }"));
    // Comes before buildSmallWrapper: it creates the player manager together with both content
    // views, and the small window adopts m_docView. layoutForOrientation touches widgets from all
    // the builders and so runs last.
    buildBigWrapper();

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_chatLines = new LiveChatLines(m_tableView, this);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setAllowsSelection(false);
    m_tableView->registerCellFactory(LQLivingClassroomMessageCell::kReuseIdentifier,
                                     [] { return new LQLivingClassroomMessageCell; });
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // Lies over the screen while the keyboard is up, below the small window and the tool bar, and
    // turns a tap elsewhere into closing the keyboard.
    m_keyboardMaskView = new QWidget(this);
    m_keyboardMaskView->hide();
    m_keyboardMaskView->installEventFilter(this);

    buildSmallWrapper();
    buildToolBar();
    layoutForOrientation();
}

void LQLivingClassroomViewController::buildBigWrapper()
{
    m_bigWrapperView = new QWidget(this);
    liveroomlook::fill(m_bigWrapperView, QColor(Qt::black));
    buildMask();
    buildInfoBar();
    m_backButton = imageButton(m_bigWrapperView, QStringLiteral("live-back-icon"));
    m_backButton->setIconSize(QSize(30, 30));
    connect(m_backButton, &QPushButton::clicked, this, [this] { backButtonAction(); });
    makePlayerManager();
    // The video starts in the big area and the document in the small window. Lowering puts the
    // video under the mask, which receives the taps and carries the hint and the barrage.
    m_videoView->setParent(m_bigWrapperView);
    m_videoView->lower();
}

void LQLivingClassroomViewController::buildMask()
{
    m_bigWrapperMaskView = new QWidget(m_bigWrapperView);
    m_bigWrapperMaskView->installEventFilter(this);
    m_playerHintView = whiteLabel(m_bigWrapperMaskView, 17);
    m_playerHintView->setAlignment(Qt::AlignCenter);
    m_playerLoadingImageView = new LiveSpinningImage(platform::imageNamed(QStringLiteral("write-loading-icon-30")),
                                                     m_bigWrapperMaskView);
    m_playerLoadingImageView->resize(26, 26);
    // Needs both the label and the turning icon, so it follows their creation.
    setHintViewHiden();
    m_danmuSwitch = imageButton(m_bigWrapperMaskView, QStringLiteral("living-classroom-danmuku-on"),
                                QStringLiteral("living-classroom-danmuku-off"));
    m_docSwitch = imageButton(m_bigWrapperMaskView, QStringLiteral("living-classroom-doc-on"),
                              QStringLiteral("living-classroom-doc-off"));
    m_landLikeButton = imageButton(m_bigWrapperMaskView, QStringLiteral("living-classroom-like"));
    for (auto *button : {m_danmuSwitch, m_docSwitch, m_landLikeButton})
        button->setIconSize(QSize(36, 36));
    connect(m_danmuSwitch, &QPushButton::clicked, this, [this] { danMuSwitchAciton(); });
    connect(m_docSwitch, &QPushButton::clicked, this, [this] { docSeitchAction(); });
    connect(m_landLikeButton, &QPushButton::clicked, this, [this] { likeButtonAction(); });
    m_danmukuManager = std::make_unique<LQBarrageRenderManager>();
    m_danmukuManager->addBarrageRendererTo(m_bigWrapperMaskView);
    m_danmukuManager->startSendBarrage();
    // The barrage canvas was added after these buttons and would cover them, hence the raise. They
    // stay hidden until setPlayerToolBarHiden shows them in landscape.
    for (auto *button : {m_danmuSwitch, m_docSwitch, m_landLikeButton}) {
        button->hide();
        button->raise();
    }
}

void LQLivingClassroomViewController::buildInfoBar()
{
    m_livingInfoBar = new QWidget(m_bigWrapperView);
    liveroomlook::fill(m_livingInfoBar, QColor(0, 0, 0, 128));
    m_headImageView = new platform::ImageView(m_livingInfoBar);
    m_headImageView->setBackgroundColor(QColor(211, 211, 211));
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_headImageView->setCornerRadius(15);
    m_headImageView->setGeometry(15, 5, 30, 30);
    m_userNameLabel = whiteLabel(m_livingInfoBar, 13);
    m_visitorImageView = imageWidget(m_livingInfoBar, QStringLiteral("live-visitor-icon"));
    m_visitorImageView->setGeometry(53, 23, 12, 12);
    m_visitorCountLabel = whiteLabel(m_livingInfoBar, 13);
    m_lineView = new QWidget(m_livingInfoBar);
    liveroomlook::fill(m_lineView, QColor(255, 255, 255, 178));
    m_likerImageView = imageWidget(m_livingInfoBar, QStringLiteral("living-classroom-like-count-icon"));
    m_likeCountLabel = whiteLabel(m_livingInfoBar, 14);
    m_shareButton = imageButton(m_livingInfoBar, QStringLiteral("live-classroom-share-icon"));
    m_shareButton->setIconSize(QSize(40, 40));
    m_shareButton->hide();
    connect(m_shareButton, &QPushButton::clicked, this, [this] { shareButtonAction(); });
    m_fullScreenSwitch = imageButton(m_livingInfoBar, QStringLiteral("live-fullscreen-icon"),
                                     QStringLiteral("live-fullscreen-close-icon"));
    m_fullScreenSwitch->setIconSize(QSize(40, 40));
    connect(m_fullScreenSwitch, &QPushButton::clicked, this, [this] { fullScreenSwitchAction(); });
    // Zero width for now; resizePlayToolBar measures the texts and sets the real widths.
    m_userNameLabel->setGeometry(53, 5, 0, 15);
    m_visitorCountLabel->setGeometry(68, 22, 0, 15);
    resizePlayToolBar();
}

void LQLivingClassroomViewController::buildSmallWrapper()
{
    m_smallWrapperView = new QWidget(this);
    liveroomlook::fill(m_smallWrapperView, QColor(Qt::white));
    shadow(m_smallWrapperView, 5, 0.2);
    m_smallWrapperView->installEventFilter(this);
    m_docView->setParent(m_smallWrapperView);
    // Lets presses fall through to the small window, whose event filter does the dragging. The
    // video has the same attribute, since the two can change places.
    m_docView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_smallSwitch = imageButton(m_smallWrapperView, QStringLiteral("living-classroom-doc-switch-icon"));
    m_smallSwitch->setIconSize(QSize(24, 24));
    connect(m_smallSwitch, &QPushButton::clicked, this, [this] { wrapperViewSwitchAction(); });
}

void LQLivingClassroomViewController::buildToolBar()
{
    m_toolBarView = new QWidget(this);
    liveroomlook::fill(m_toolBarView, QColor(Qt::white));
    auto *line = new QWidget(m_toolBarView);
    line->setObjectName(QStringLiteral("topLine"));
    liveroomlook::fill(line, QColor(233, 233, 233));
    m_inputField = new QLineEdit(m_toolBarView);
    m_inputField->setPlaceholderText(QStringLiteral("说点什么吧~"));
    m_inputField->setFont(UIScreenBounds::systemFont(15));
    m_inputField->setTextMargins(5, 0, 0, 0);
    m_inputField->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid rgb(241, 241, 241); border-radius: 5px; background: white; color: black; }"));
    connect(m_inputField, &QLineEdit::returnPressed, this, [this] {
        // Editing ends (the keyboard closes); blanks are sent as typed.
        m_inputField->clearFocus();
        // Clearing the focus does not move the bar back by itself, because the event filter reacts
        // to FocusIn and not to losing focus.
        keyboardChange(height());
        const QString text = m_inputField->text();
        if (!text.isEmpty())
            sendMessageToAll(text);
        m_inputField->clear();
    });
    m_inputField->installEventFilter(this);
    m_inputField->setFocusPolicy(Qt::ClickFocus); // the keyboard rises when the teacher taps the field
    m_likeButton = imageButton(m_toolBarView, QStringLiteral("live-like-port2-icon.png"));
    m_likeButton->setIconSize(QSize(30, 30));
    connect(m_likeButton, &QPushButton::clicked, this, [this] { likeButtonAction(); });
}

void LQLivingClassroomViewController::makePlayerManager()
{
    m_playerManager = new platform::LivePlayerManager(this);
    m_playerManager->setDelegate(this);
    m_playerManagerUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sharePlayerManagerMap().insert(m_playerManagerUUID, this);
    m_videoView = new platform::VideoView(this);
    m_videoView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_docView = new platform::VodDocumentView(this);
    m_playerManager->setVideoView(m_videoView);
    m_playerManager->setDocView(m_docView);
}

// --- joining ---------------------------------------------------------------

void LQLivingClassroomViewController::joinLiving()
{
    const auto &model = m_liveVideoModel;
    // Room, token and domain are all required; if one is missing the failure text is shown and the
    // manager is not asked at all.
    if (!model || model->roomId.isEmpty() || model->studentClientToken.isEmpty() || model->domain.isEmpty()) {
        showHint(2, kJoinFailedText);
        return;
    }
    const auto user = UserModel::restoreMyself();
    const QString role = Preference::defaultPreference().isMaster() ? QStringLiteral("园长") : QStringLiteral("老师");
    platform::LiveJoinParam param;
    param.domain = model->domain;
    // An exact match: a missing or differently written service type counts as training.
    param.serviceType = model->serType == QStringLiteral("webcast") ? platform::LiveJoinParam::Webcast
                                                                     : platform::LiveJoinParam::Training;
    param.roomNumber = model->roomId;
    // The name carries its role in front, as in "[老师]Li". roleOfName later strips that prefix from
    // the viewer's own chat line and turns it into the badge. Without a stored user just the
    // prefix is left.
    param.nickName = QStringLiteral("[%1]%2").arg(role, user ? user->nick : QString());
    param.watchPassword = model->studentClientToken;
    param.oldVersion = true;
    // The broadcast service answers on the live server.
    platform::LivePlayerManager::setServiceBase(QUrl(ServiceConfig::liveBase()));
    m_playerManager->join(param);
}

void LQLivingClassroomViewController::showHint(int state, const QString &text)
{
    if (!m_hintViewController)
        return;
    // The state goes first because setState writes its own text, which would overwrite this one.
    m_hintViewController->setState(state);
    m_hintViewController->detailLabel()->setText(text);
}

void LQLivingClassroomViewController::onJoinResult(int result)
{
    if (result == platform::LivePlayerManager::kResultJoined) {
        // Fades the placeholder out over 200 ms, provided it is still showing; a later successful
        // join finds it hidden and skips this.
        if (auto *hint = m_hintViewController.data(); hint && hint->parent() == this && hint->isVisible()) {
            auto *fade = new QVariantAnimation(hint);
            fade->setStartValue(1.0);
            fade->setEndValue(0.0);
            fade->setDuration(200);
            auto *effect = new QGraphicsOpacityEffect(hint);
            hint->setGraphicsEffect(effect);
            connect(fade, &QVariantAnimation::valueChanged, effect,
                    [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
            connect(fade, &QVariantAnimation::finished, hint, [hint] {
                // Hidden before the effect is removed, as the page would otherwise flash back at
                // full opacity. Removing the effect also deletes it, and state 0 blanks the text.
                hint->hide();
                hint->setGraphicsEffect(nullptr);
                hint->setState(0);
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        // This is a copy, so the changed role has to be written back to the manager.
        auto self = m_playerManager->selfInfo();
        self.role = 2;
        m_playerManager->setSelfInfo(self);
        setHintViewHiden();
        // Counts this viewer once, however often a join is reported. backButtonAction uses the
        // same flag to decide whether to count the viewer out again.
        if (!m_isAddLiveCount) {
            requestAddLiveCount();
            m_isAddLiveCount = true;
        }
        return;
    }
    if (result == platform::LivePlayerManager::kResultNotStarted) {
        showHint(2, kNotStartedText);
    } else if (result == platform::LivePlayerManager::kResultFull) {
        showHint(2, kFullText);
    } else {
        showHint(2, kJoinFailedText);
        // Once the placeholder has faded, showHint changes a hidden page, so the failure is
        // written over the picture as well.
        setHintViewText(kJoinFailedText, false);
    }
}

void LQLivingClassroomViewController::onWillReconnect()
{
    setHintViewText(kReconnectText, false);
}

void LQLivingClassroomViewController::onWillBuffer()
{
    setHintViewText(kBufferText, true);
}

bool LQLivingClassroomViewController::shouldAutorotate() const
{
    // Not while the joining placeholder covers the screen.
    return !m_hintViewController || !m_hintViewController->isVisible();
}

// --- status overlay ----------------------------------------------------------

void LQLivingClassroomViewController::setHintViewText(const QString &text, bool loadingAnimation)
{
    liveroomlook::fill(m_bigWrapperMaskView, QColor(0, 0, 0, 102));
    m_playerHintView->setText(text);
    m_playerHintView->show();
    // Positions come from the mask's present size, so layoutForOrientation calls this again after
    // a resize. On a mask 210 high the centre is 104: with the icon, that spans 76 to 102 and the
    // text starts at 107; alone, the text starts at 92.
    const QRect mask = m_bigWrapperMaskView->rect();
    if (loadingAnimation) {
        m_playerHintView->setGeometry(0, mask.center().y() + 15 - 12, mask.width(), 24);
        m_playerLoadingImageView->move(mask.center().x() - 13, mask.center().y() - 15 - 13);
        m_playerLoadingImageView->show();
        m_playerLoadingImageView->start();
    } else {
        m_playerLoadingImageView->stop();
        m_playerHintView->setGeometry(0, mask.center().y() - 12, mask.width(), 24);
        m_playerLoadingImageView->hide();
    }
}

void LQLivingClassroomViewController::setHintViewHiden()
{
    liveroomlook::fill(m_bigWrapperMaskView, QColor(Qt::transparent));
    m_playerHintView->hide();
    m_playerLoadingImageView->hide();
    m_playerLoadingImageView->stop();
}

// --- viewer counter ------------------------------------------------------------

void LQLivingClassroomViewController::applyLiveCount(const QJsonObject &reply)
{
    if (!m_liveVideoModel || !reply.contains(QStringLiteral("liveCount")))
        return;
    const qint64 count = qMax<qint64>(0, qint64(reply.value(QStringLiteral("liveCount")).toDouble()));
    m_liveVideoModel->liveCount = count;
    m_visitorCountLabel->setText(QString::number(count));
    resizePlayToolBar();
}

void LQLivingClassroomViewController::requestAddLiveCount()
{
    // The reply can arrive after the screen is closed, so the callback holds a QPointer and checks
    // it. On an error or a status other than 1 the shown count stays.
    QPointer<LQLivingClassroomViewController> self(this);
    LQHttpDownload::eduDownload(kAddLiveCountAction, {{QStringLiteral("liveId"), liveIdForm(m_liveVideoModel)}},
                                [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                    if (!self || error || LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    self->applyLiveCount(json.object());
                                });
}

void LQLivingClassroomViewController::requestLiveCount()
{
    QPointer<LQLivingClassroomViewController> self(this);
    LQHttpDownload::eduDownload(kFindLiveCountAction, {{QStringLiteral("liveId"), liveIdForm(m_liveVideoModel)}},
                                [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                    if (!self || error || LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    self->applyLiveCount(json.object());
                                });
}

void LQLivingClassroomViewController::requestReduceLiveCount(const LQEducateLiveRadioModelPtr &model)
{
    // Runs while the screen is being left, so the callback holds the model instead of the screen.
    // The new count goes into the model, where others who share it can read it.
    LQHttpDownload::eduDownload(kReduceLiveCountAction, {{QStringLiteral("liveId"), liveIdForm(model)}},
                                [model](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                    const auto reply = json.object();
                                    if (error || LQHttpDownload::statusOf(json) != 1 || !model
                                        || !reply.contains(QStringLiteral("liveCount")))
                                        return;
                                    model->liveCount = qMax<qint64>(0, qint64(reply.value(QStringLiteral("liveCount")).toDouble()));
                                });
}

void LQLivingClassroomViewController::backButtonAction()
{
    // Closing happens once: after m_left is set, further taps return here.
    if (m_left)
        return;
    // If the manager declines to leave, nothing has been torn down yet and m_left is still false,
    // so a later tap tries again.
    if (m_playerManager && !m_playerManager->leave())
        return;
    m_left = true;
    if (m_playerManager) {
        // The manager lives on until the event loop handles the deferred delete, so its delegate
        // is cleared first. The null pointer then tells the destructor and sendMessageToAll that
        // the session is over.
        m_playerManager->invalidate();
        m_playerManager->setDelegate(nullptr);
        m_playerManager->deleteLater();
        m_playerManager = nullptr;
    }
    m_liveCountTimer.stop();
    // Matches the one increment in onJoinResult; a viewer who did not get in is not subtracted.
    if (m_isAddLiveCount)
        requestReduceLiveCount(m_liveVideoModel);
    // Upright again while this screen is still the one in front.
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

// --- layout -------------------------------------------------------------------

void LQLivingClassroomViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (!isViewLoaded() || !m_bigWrapperView)
        return;
    layoutForOrientation();
    if (m_hintViewController && m_hintViewController->parent() == this)
        m_hintViewController->setGeometry(rect());
}

void LQLivingClassroomViewController::layoutForOrientation()
{
    const bool landscape = platform::DeviceOrientation::isLandscape();
    const int w = width();
    const int h = height();
    // m_landscape still holds the previous orientation here, so a difference marks the turn
    // itself. It is updated after the keyboard has been closed.
    if (landscape != m_landscape) {
        // The turn: the keyboard closes first.
        m_inputField->clearFocus();
        keyboardChange(h);
    }
    m_landscape = landscape;
    m_tableView->setVisible(!landscape);
    if (!landscape) {
        m_toolBarView->setGeometry(0, h - kToolBarHeight, w, kToolBarHeight);
        m_toolBarView->show();
        m_bigWrapperView->setGeometry(0, 20, w, w * 9 / 16);
        m_fullScreenSwitch->setChecked(false);
        // The last place the panel was dragged to in this orientation, kept by
        // smallWrapperViewPanAction.
        m_smallWrapperView->setGeometry(m_smallViewPortraitFrame);
        m_smallWrapperView->show();
    } else {
        m_toolBarView->hide();
        m_toolBarView->setGeometry(0, h, w, kToolBarHeight);
        m_bigWrapperView->setGeometry(0, 0, w, w * 9 / 16);
        m_fullScreenSwitch->setChecked(true);
        m_smallWrapperView->setGeometry(m_smallViewLandFrame);
        m_smallWrapperView->setVisible(m_isLandDocOn);
    }
    const int bigH = m_bigWrapperView->height();
    const QRect inner(0, 0, w, bigH);
    m_bigWrapperMaskView->setGeometry(inner);
    // The parent tells where each of the two views is at the moment, so a swap made by
    // wrapperViewSwitchAction survives a turn.
    for (auto *view : {static_cast<QWidget *>(m_videoView), static_cast<QWidget *>(m_docView)})
        if (view->parentWidget() == m_bigWrapperView)
            view->setGeometry(inner);
        else
            view->setGeometry(m_smallWrapperView->rect());
    m_smallSwitch->setGeometry(kSmallWidth - 5 - 24, kSmallHeight - 5 - 24, 24, 24);
    m_smallSwitch->raise();
    placeInfoBar(landscape);
    m_backButton->setGeometry(10, 5, 30, 30);
    m_danmuSwitch->setGeometry(15, bigH - 15 - 36, 36, 36);
    m_docSwitch->setGeometry(70, bigH - 15 - 36, 36, 36);
    m_landLikeButton->setGeometry(w - 20 - 36, bigH - 15 - 36, 36, 36);
    // The chat starts below the panel's resting place: lines beside it had
    // their right end hidden under it.
    const int chatTop = smallPortraitFrame(w).bottom() + 1 + 5;
    // With a width of 375 the panel rests down to 330 and the chat starts at 335; on a 667 high
    // screen 667 - 335 - 45 = 287 is left. Dragging the panel does not move the chat, and qMax
    // keeps a very low window from giving a negative height.
    m_tableView->setGeometry(0, chatTop, w, qMax(0, h - chatTop - kToolBarHeight));
    // The chat's white runs up to the big picture, under the panel.
    auto *band = findChild<QWidget *>(QStringLiteral("chatBand"), Qt::FindDirectChildrenOnly);
    // Made on the first layout and found by name afterwards, so repeated layouts reuse one band.
    if (!band) {
        band = new QWidget(this);
        band->setObjectName(QStringLiteral("chatBand"));
        liveroomlook::fill(band, QColor(Qt::white));
    }
    band->setGeometry(0, 20 + w * 9 / 16, w, qMax(0, chatTop - 20 - w * 9 / 16));
    band->setVisible(!landscape);
    band->stackUnder(m_tableView);
    m_keyboardMaskView->setGeometry(rect());
    if (auto *line = m_toolBarView->findChild<QWidget *>(QStringLiteral("topLine")))
        line->setGeometry(0, 0, w, 1);
    m_inputField->setGeometry(10, 5, w - 60, 35);
    // QRect::right() is x + width - 1, hence the + 1. For a width of 375 the field ends at 325 and
    // the button spans 335 to 365.
    m_likeButton->setGeometry(m_inputField->geometry().right() + 1 + 10, 7, 30, 30);
    // Stacking: big area, chat, keyboard mask, small window, tool bar.
    m_tableView->raise();
    m_keyboardMaskView->raise();
    m_smallWrapperView->raise();
    m_toolBarView->raise();
    if (m_hintViewController && m_hintViewController->isVisible())
        m_hintViewController->raise();
    // Which buttons belong on screen depends on the orientation, so the current setting is applied
    // again. A visible hint is set again too, because its position comes from the size of the
    // mask.
    setPlayerToolBarHiden(m_playerToolBarHiden);
    if (m_playerHintView->isVisible())
        setHintViewText(m_playerHintView->text(), m_playerLoadingImageView->isVisible());
}

void LQLivingClassroomViewController::placeInfoBar(bool landscape)
{
    const int w = m_bigWrapperView->width();
    // At the top in landscape, along the lower edge of the picture in portrait. The two buttons
    // are placed from the right: a width of 375 puts full screen at 330 and share at 290.
    m_livingInfoBar->setGeometry(0, landscape ? 0 : m_bigWrapperView->height() - kInfoBarHeight, w, kInfoBarHeight);
    m_fullScreenSwitch->setGeometry(w - 5 - 40, 0, 40, 40);
    m_shareButton->setGeometry(m_fullScreenSwitch->x() - 40, 0, 40, 40);
    m_livingInfoBar->raise();
    m_backButton->raise();
}

void LQLivingClassroomViewController::resizePlayToolBar()
{
    const QFontMetricsF metrics(UIScreenBounds::systemFont(13));
    // Widths are capped at 100 for the name and 80 for the count. The separator follows the longer
    // of the two rows: a name 61 wide ends at 114 and a count 20 wide at 88, so the line stands at
    // 122, the icon at 135 and the like count at 152.
    const int nameWidth = int(std::ceil(qMin<qreal>(100, metrics.horizontalAdvance(m_userNameLabel->text()))));
    const int countWidth = int(std::ceil(qMin<qreal>(80, metrics.horizontalAdvance(m_visitorCountLabel->text()))));
    m_userNameLabel->setGeometry(53, 5, nameWidth, 15);
    m_visitorCountLabel->setGeometry(68, 22, countWidth, 15);
    const int lineX = qMax(53 + nameWidth, 68 + countWidth) + 8;
    m_lineView->setGeometry(lineX, 6, 1, 28); // half a point, drawn as one pixel
    m_likerImageView->setGeometry(lineX + 1 + 12, 13, 14, 14);
    m_likeCountLabel->setGeometry(m_likerImageView->geometry().right() + 1 + 3, 5, 100, 30);
}

void LQLivingClassroomViewController::setPlayerToolBarHiden(bool hidden)
{
    m_playerToolBarHiden = hidden;
    // One flag serves both orientations but governs different buttons: the bar and the back button
    // in portrait, the bar and the three overlay buttons in landscape. Those of the other
    // orientation stay hidden.
    if (!m_landscape) {
        m_livingInfoBar->setVisible(!hidden);
        m_backButton->setVisible(!hidden);
        for (auto *button : {m_danmuSwitch, m_docSwitch, m_landLikeButton})
            button->hide();
    } else {
        m_backButton->hide();
        m_livingInfoBar->setVisible(!hidden);
        for (auto *button : {m_danmuSwitch, m_docSwitch, m_landLikeButton})
            button->setVisible(!hidden);
    }
}

bool LQLivingClassroomViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bigWrapperMaskView && event->type() == QEvent::MouseButtonRelease) {
        // A tap on the picture toggles the controls, and returning true ends the event here.
        setPlayerToolBarHiden(!m_playerToolBarHiden);
        return true;
    }
    if (watched == m_keyboardMaskView && event->type() == QEvent::MouseButtonRelease) {
        maskViewTapAction();
        return true;
    }
    if (watched == m_inputField && event->type() == QEvent::FocusIn && !m_landscape) {
        // The platform's keyboard rises under the field (a desktop has none):
        // the bar rides on it and the mask can close it.
        keyboardChange(height() - 216);
    }
    if (watched == m_smallWrapperView) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Global positions are used because the window moves under the pointer, which would
            // shift local coordinates during the drag.
            m_panStart = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            m_panning = true;
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_panning) {
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            smallWrapperViewPanAction(at - m_panStart);
            m_panStart = at; // the translation starts again from zero after every report
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_panning = false;
            return true;
        }
    }
    return CommonViewController::eventFilter(watched, event);
}

void LQLivingClassroomViewController::smallWrapperViewPanAction(const QPoint &translation)
{
    const QRect frame = m_smallWrapperView->geometry();
    // Tests where the window would land. It has to stay below y = 22, more than 2 from both sides
    // and more than 2 above the tool bar; on a 667 high screen its lower edge stays above 620. A
    // step that breaks this is refused whole, not shortened to fit.
    const QPointF centre = QRectF(frame).center() + translation;
    const qreal w = frame.width();
    const qreal h = frame.height();
    const qreal screenW = width();
    const qreal screenH = height();
    const bool inside = centre.y() + h / 2 < screenH - kToolBarHeight - 2 && centre.y() - h / 2 > 22
        && centre.x() - w / 2 > 2 && centre.x() + w / 2 < screenW - 2;
    if (!inside)
        return;
    m_smallWrapperView->move(frame.topLeft() + translation);
    // Stored per orientation so that the next layout puts the panel back here.
    if (m_landscape)
        m_smallViewLandFrame = m_smallWrapperView->geometry();
    else
        m_smallViewPortraitFrame = m_smallWrapperView->geometry();
}

void LQLivingClassroomViewController::wrapperViewSwitchAction()
{
    // The parent widget is the record of which view is big; layoutForOrientation reads it the same
    // way.
    const bool videoIsBig = m_videoView->parentWidget() == m_bigWrapperView;
    QWidget *toBig = videoIsBig ? static_cast<QWidget *>(m_docView) : static_cast<QWidget *>(m_videoView);
    QWidget *toSmall = videoIsBig ? static_cast<QWidget *>(m_videoView) : static_cast<QWidget *>(m_docView);
    toBig->setParent(m_bigWrapperView);
    toSmall->setParent(m_smallWrapperView);
    toBig->setGeometry(m_bigWrapperView->rect());
    toSmall->setGeometry(m_smallWrapperView->rect());
    // setParent hides a widget, so both are shown again. Lowering puts them beneath the mask and
    // the switch button of their new parents.
    toBig->show();
    toSmall->show();
    toBig->lower();
    toSmall->lower();
}

void LQLivingClassroomViewController::fullScreenSwitchAction()
{
    // This just asks for the turn; the views are placed by layoutForOrientation once the resize
    // arrives.
    if (platform::DeviceOrientation::isLandscape())
        platform::DeviceOrientation::exitFullScreen();
    else
        platform::DeviceOrientation::enterFullScreen();
}

void LQLivingClassroomViewController::docSeitchAction()
{
    // The flag decides and the button follows it, checked meaning off. layoutForOrientation reads
    // the flag too, so the choice lasts over a turn to portrait and back.
    m_isLandDocOn = !m_isLandDocOn;
    m_docSwitch->setChecked(!m_isLandDocOn);
    m_smallWrapperView->setVisible(m_isLandDocOn);
}

void LQLivingClassroomViewController::danMuSwitchAciton()
{
    // The button toggles itself (checkable): checked is "selected".
    if (m_danmuSwitch->isChecked()) {
        m_danmukuManager->stopSendBarrage();
        showMessageWithHUD(QStringLiteral("关闭弹幕"));
    } else {
        m_danmukuManager->startSendBarrage();
        showMessageWithHUD(QStringLiteral("打开弹幕"));
    }
}

void LQLivingClassroomViewController::showWWANWraing()
{
    platform::ToastOptions options;
    options.durationMs = 2500;
    options.margin = 13;
    platform::ProgressHUD::toast(this, kWWANText, options);
}

// --- chat ---------------------------------------------------------------------

LQLiveDisscussItemModelPtr LQLivingClassroomViewController::lineFor(int type, const QString &name,
                                                                    const QString &text, std::optional<int> role) const
{
    auto line = std::make_shared<LQLiveDisscussItemModel>();
    line->setType(type);
    QString rest;
    const int claimed = LQLiveDisscussItemModel::roleOfName(name, &rest);
    line->setNickName(rest);
    // With "[园长]Wang" and a role of 2 from the room, the claimed 3 does not match, so the line
    // reads "Wang" without a badge. When no role is passed, as for the viewer's own line, the
    // claim is accepted.
    if (type == LQLiveDisscussItemModel::Chat) {
        // A role badge only where the room vouches for that role; the name
        // prefix alone is the sender's own claim.
        line->setRoleType(!role || claimed == *role ? claimed : int(LQLiveDisscussItemModel::NoRole));
        line->setItemContent(text);
    }
    // Measures the text, so the fields have to be set by now.
    line->recalcCellHeight();
    return line;
}

void LQLivingClassroomViewController::sendMessageToAll(const QString &text)
{
    if (!m_playerManager)
        return;
    const auto self = m_playerManager->selfInfo();
    platform::LiveChatMessage message;
    message.text = text;
    message.chatType = 0;
    message.sender = self;
    // The own line shows at once; should the room refuse it, it stays and says so.
    const auto line = lineFor(LQLiveDisscussItemModel::Chat, self.name, text);
    // The line was made before sending because the refusal callback has to mark that same line.
    // The callback shares the line but holds the list weakly, in case the screen closes first.
    QPointer<LiveChatLines> lines(m_chatLines);
    const bool sent = m_playerManager->chatToAll(message, [lines, line](const std::optional<platform::Error> &refusal) {
        if (refusal && lines)
            lines->markNotSent(line, LiveChatLines::refusalText(*refusal));
    });
    // Nothing was handed over, so no line is added and the chat does not show a message that was
    // not sent.
    if (!sent) {
        showMessageWithHUD(QStringLiteral("发送失败"));
        return;
    }
    addMessageToDataSrouce([line] { return line; });
}

void LQLivingClassroomViewController::onChatMessage(const platform::LiveChatMessage &message)
{
    // Captured by value, so the maker does not depend on the argument living on after this
    // callback.
    addMessageToDataSrouce([this, message] {
        return lineFor(LQLiveDisscussItemModel::Chat, message.sender.name, message.text, message.sender.role);
    });
    // The barrage is fed in landscape, where the table is hidden. The two-argument arg fills both
    // places at once, so a "%2" inside a name is not replaced by the message.
    if (platform::DeviceOrientation::isLandscape())
        m_danmukuManager->sendBarrageWithText(QStringLiteral("%1:%2").arg(message.sender.name, message.text));
}

void LQLivingClassroomViewController::onUserJoin(const platform::LiveUserInfo &user)
{
    addMessageToDataSrouce([this, name = user.name] { return lineFor(LQLiveDisscussItemModel::Joined, name); });
}

void LQLivingClassroomViewController::onUserLeave(const platform::LiveUserInfo &user)
{
    addMessageToDataSrouce([this, name = user.name] { return lineFor(LQLiveDisscussItemModel::Left, name); });
}

void LQLivingClassroomViewController::onMessagesDropped(int count)
{
    addMessageToDataSrouce([count] {
        auto line = std::make_shared<LQLiveDisscussItemModel>();
        line->setType(LQLiveDisscussItemModel::Dropped);
        line->setItemContent(count > 0 ? kDroppedText.arg(count) : kDroppedSomeText);
        line->recalcCellHeight();
        return line;
    });
}

void LQLivingClassroomViewController::addMessageToDataSrouce(std::function<LQLiveDisscussItemModelPtr()> make)
{
    if (m_chatLines)
        m_chatLines->append(std::move(make));
}

const QList<LQLiveDisscussItemModelPtr> &LQLivingClassroomViewController::dataSource() const
{
    // The function returns a reference, so the empty case needs a list that outlives the call.
    static const QList<LQLiveDisscussItemModelPtr> none;
    return m_chatLines ? m_chatLines->rows() : none;
}

int LQLivingClassroomViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(dataSource().size());
}

platform::TableViewCell *LQLivingClassroomViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                              const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQLivingClassroomMessageCell *>(
        tableView->dequeueReusableCell(LQLivingClassroomMessageCell::kReuseIdentifier, indexPath));
    // Rows outside the list leave the cell as it was dequeued; heightForRowAtIndexPath gives them
    // a height of 0.
    if (indexPath.row >= 0 && indexPath.row < dataSource().size())
        cell->setMessageModel(dataSource().at(indexPath.row));
    return cell;
}

qreal LQLivingClassroomViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    const auto &rows = dataSource();
    return indexPath.row >= 0 && indexPath.row < rows.size() ? rows.at(indexPath.row)->cellHeight() : 0;
}

void LQLivingClassroomViewController::keyboardChange(int endFrameY)
{
    // endFrameY is the keyboard's upper edge in this view's coordinates, and the full height means
    // closed. With a height of 667 in portrait, 451 puts the bar at 406 under a raised mask, and
    // 667 puts it back at 622 with the mask hidden.
    const int h = height();
    m_keyboardMaskView->setVisible(endFrameY < h - 0.1);
    if (m_keyboardMaskView->isVisible()) {
        m_keyboardMaskView->raise();
        m_smallWrapperView->raise();
        m_toolBarView->raise();
    }
    if (!m_landscape)
        m_toolBarView->move(0, qMin(endFrameY, h) - kToolBarHeight);
}

void LQLivingClassroomViewController::maskViewTapAction()
{
    m_inputField->clearFocus();
    keyboardChange(height());
}

// --- likes and sharing -----------------------------------------------------------

void LQLivingClassroomViewController::likeButtonAction()
{
    // The heart flies without waiting for the server, and the like is sent even when flyFrom's
    // limit lets no heart fly.
    likeHeartAnimate();
    requestUpdatePraiseCount();
}

void LQLivingClassroomViewController::likeHeartAnimate()
{
    QPushButton *button = m_landscape ? m_landLikeButton : m_likeButton;
    // 18 is half the heart's height of 36: the point given is its bottom edge, so this brings the
    // heart's middle onto the button's.
    LQFlyHeartsView::flyFrom(this, QPointF(button->mapTo(this, button->rect().center())) + QPointF(0, 18));
}

void LQLivingClassroomViewController::requestUpdatePraiseCount()
{
    QPointer<LQLivingClassroomViewController> self(this);
    // Holds the model that was liked. Its count is updated even if the screen has closed or moved
    // on to another model; the label is touched only while the screen still shows this one.
    const auto model = m_liveVideoModel;
    LQHttpDownload::eduDownload(kPraiseAction, {{QStringLiteral("liveId"), liveIdForm(model)}},
                                [self, model](const QByteArray &, const QJsonDocument &json,
                                              const std::optional<platform::Error> &error) {
                                    const auto reply = json.object();
                                    if (error || LQHttpDownload::statusOf(json) != 1 || !model
                                        || !reply.contains(QStringLiteral("praiseCount")))
                                        return;
                                    model->praiseCount = liverecords::newerPraiseCount(
                                        model->praiseCount, reply.value(QStringLiteral("praiseCount")));
                                    if (self && self->m_liveVideoModel == model)
                                        self->m_likeCountLabel->setText(QString::number(model->praiseCount));
                                });
}

void LQLivingClassroomViewController::shareButtonAction()
{
    // Checks the permission here as well as through the button's visibility, so a direct call does
    // not share a lesson that is not marked "Y".
    const auto &model = m_liveVideoModel;
    if (!model || model->allowShare != QStringLiteral("Y"))
        return;
    const QUrl link = LQLessonShare::shareLink(ServiceConfig::liveBase(), LQLessonShare::kLiveShareAction,
                                               QStringLiteral("liveId"), model->liveId);
    const QString intro = model->liveDescription.isEmpty() ? LQLivingSummaryViewController::kDefaultShareText
                                                           : model->liveDescription;
    LQLessonShare::present(this, LQLessonShare::content(model->liveName, intro, link,
                                                        livelook::mainPicture(model->livePhoto).toString()));
}
