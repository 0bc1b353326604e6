/*
 * Plays the episodes of an ended live lesson, with the video in one window and the document in a
 * smaller one that can be dragged and swapped. viewDidLoad() builds the panel and the player, then
 * asks for the lesson's data; the reply fills the labels and the episode list and starts the first
 * episode. Starting an episode goes through GetPlayer() to the downloader, whose answer comes back
 * in onAddItemResult() and reaches the player window. m_videoArray, m_current and the disabled
 * episode button describe the same choice and must change together.
 */
#include "lessons/LQVideoKestrelOnDemandViewController.h"

#include "lessons/LQLessonPage.h"
#include "lessons/LQLessonPanel.h"
#include "lessons/LQLessonShare.h"
#include "lessons/player/KestrelPlayerView.h"
#include "lessons/player/PlayerControlView.h"

#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/ServiceConfig.h"

#include "platform/kits/live/VodDocumentView.h"
#include "platform/kits/live/VodPlayer.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"

#include <QGraphicsDropShadowEffect>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

// Passed to both pageWillAppear() and pageWillDisappear(), so the two calls name the same page.
const QString kPageName = QStringLiteral("视频点播");

} // namespace

LQVideoKestrelOnDemandViewController::LQVideoKestrelOnDemandViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

LQVideoKestrelOnDemandViewController::~LQVideoKestrelOnDemandViewController()
{
    // The downloader is a child of the page and is deleted only after this body has run. Clearing
    // its delegate first keeps a late result from reaching a half-destroyed page. Both pointers
    // are tested because the page may go before viewDidLoad() has made them.
    if (m_demandDownloader)
        m_demandDownloader->setDelegate(nullptr);
    if (m_bigWrapperView) {
        m_bigWrapperView->cancelAutoFadeOutControlBar();
        m_bigWrapperView->resetPlayer();
    }
}

// Takes the fields by position. An address that splits into "http:", "", "d", "t", "9" gives
// domain d, serviceType t and number 9; deeper paths still take the number from the last part. An
// empty part leaves its key out, so an address ending in a slash has no number.
QVariantMap LQVideoKestrelOnDemandViewController::episodeFromUrl(const QString &url, const QString &token)
{
    const auto parts = url.split(QLatin1Char('/'));
    QVariantMap entry;
    // Too short an address names no room: it gives no episode.
    if (parts.size() < 4)
        return entry;
    if (!parts.at(2).isEmpty())
        entry.insert(QStringLiteral("domain"), parts.at(2));
    if (!parts.at(3).isEmpty())
        entry.insert(QStringLiteral("serviceType"), parts.at(3));
    if (!parts.last().isEmpty())
        entry.insert(QStringLiteral("number"), parts.last());
    if (!token.isEmpty())
        entry.insert(QStringLiteral("vodPassword"), token);
    return entry;
}

QString LQVideoKestrelOnDemandViewController::resultText(int code)
{
    switch (code) {
    case platform::VodDownloader::kResultRoomMissing:
    case platform::VodDownloader::kResultRoomClosed:
        return QStringLiteral("点播间不存在");
    case platform::VodDownloader::kResultNumberMissing:
        return QStringLiteral("该点播编号的点播不存在");
    case platform::VodDownloader::kResultWrongPassword:
        return QStringLiteral("口令错误");
    case platform::VodDownloader::kResultWrongLogin:
        return QStringLiteral("用户名或密码错误");
    case platform::VodDownloader::kResultBadAddress:
        return QStringLiteral("无效地址");
    case platform::VodDownloader::kResultNoMobile:
        return QStringLiteral("不支持移动设备");
    default:
        // A code not listed gives an empty text, and onAddItemResult() then shows no message.
        return {};
    }
}

void LQVideoKestrelOnDemandViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // Set before initKestrelPlayer() creates the downloader.
    platform::VodDownloader::setServiceBase(QUrl(ServiceConfig::liveBase()));
    m_panel = new LQLessonPanel(this, true);
    QFont nameFont = m_panel->recordName->font();
    nameFont.setPixelSize(17);
    m_panel->recordName->setFont(nameFont);
    // A style sheet replaces the earlier one as a whole, so the transparent background has to be
    // repeated with the new colour.
    m_panel->recordName->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    connect(m_panel->onLineButton, &QPushButton::clicked, this,
            &LQVideoKestrelOnDemandViewController::onLineAdviceBtnClicked);
    // The order matters: relayout() does nothing until both the panel and the player window exist,
    // and the reply handler of loadHttpIntroData() uses both without testing them.
    initKestrelPlayer();
    relayout();
    loadHttpIntroData();
}

void LQVideoKestrelOnDemandViewController::initKestrelPlayer()
{
    // Made once: a second call (after a refused reply) only resets the state.
    if (m_bigWrapperView)
        return;

    m_demandPlayer = new platform::VodPlayer(this);
    m_demandDownloader = new platform::VodDownloader(this);
    m_demandDownloader->setDelegate(this);

    m_bigWrapperView = new KestrelPlayerView(this);
    m_bigWrapperView->setDemandPlayer(m_demandPlayer);
    m_bigWrapperView->setHasShare(true);
    // Made without a parent; placeInto() gives it one, and the document view below is handled the
    // same way.
    m_videoView = new platform::VideoView;
    m_demandPlayer->setVideoView(m_videoView);
    placeInto(m_videoView, m_bigWrapperView);

    m_smallWrapperView = new QWidget(this);
    m_smallWrapperView->setAutoFillBackground(true);
    m_smallWrapperView->setPalette(QPalette(Qt::white));
    auto *shadow = new QGraphicsDropShadowEffect(m_smallWrapperView);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(5);
    shadow->setColor(QColor(0, 0, 0, 51));
    m_smallWrapperView->setGraphicsEffect(shadow);
    m_smallWrapperView->setGeometry(m_smallViewPortraitFrame);
    m_smallWrapperView->installEventFilter(this);
    m_docView = new platform::VodDocumentView;
    m_demandPlayer->setDocView(m_docView);
    placeInto(m_docView, m_smallWrapperView);
    auto *switchButton = new QPushButton(m_smallWrapperView);
    switchButton->setObjectName(QStringLiteral("docSwitch"));
    switchButton->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("living-classroom-doc-switch-icon")))));
    switchButton->setIconSize(QSize(24, 24));
    switchButton->setFlat(true);
    switchButton->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    // Puts the 24-point button 5 points from the right and bottom edges of the 153 x 90 window, at
    // x = 124 and y = 61.
    switchButton->setGeometry(153 - 5 - 24, 90 - 5 - 24, 24, 24);
    connect(switchButton, &QPushButton::clicked, this, &LQVideoKestrelOnDemandViewController::wrapperViewSwitchAction);

    m_bigWrapperView->configKestrelPlayer();
    // The blocks hold a guarded pointer and do nothing once the page is gone.
    QPointer<LQVideoKestrelOnDemandViewController> self(this);
    m_bigWrapperView->setGoBackBlock([self] {
        if (self && self->navigationController())
            self->navigationController()->popViewController(true);
    });
    m_bigWrapperView->setShareBlock([self] {
        if (self)
            self->shareVideoBtnClick();
    });
    m_bigWrapperView->setHiddenDocVideoBlock([self] {
        if (self)
            self->hiddenOrShowDocVideo();
    });
    // The result tells the player window whether another episode was started: false after the last
    // one or when the page is gone.
    m_bigWrapperView->setVideoEndBlock([self] { return self && self->choseNextVideo(); });
    // The small window overlaps the player and has to stay above it.
    m_smallWrapperView->raise();
}

// Moves a view into one of the two windows and makes it fill that window. Used for the first
// placement and for each swap.
void LQVideoKestrelOnDemandViewController::placeInto(QWidget *content, QWidget *window)
{
    content->setParent(window);
    content->setGeometry(window->rect());
    // Kept at the bottom so that the window's own buttons stay visible and can be clicked.
    content->lower();
    content->show();
    // Installing the same filter again only moves it to the front, so repeated swaps do not make
    // eventFilter() run twice for one event.
    window->installEventFilter(this);
}

void LQVideoKestrelOnDemandViewController::loadHttpIntroData()
{
    QVariantMap form;
    // Only a null id is left out; one that is empty but not null is still sent.
    if (!m_liveId.isNull())
        form.insert(QStringLiteral("liveId"), m_liveId);
    QPointer<LQVideoKestrelOnDemandViewController> self(this);
    LQHttpDownload::eduDownload(kInfoAction, form,
                                [self](const QByteArray &, const QJsonDocument &json,
                                       const std::optional<platform::Error> &error) {
                                    // The page may be closed before the reply comes, so this test
                                    // has to precede any use of self.
                                    if (!self)
                                        return;
                                    if (error) {
                                        self->m_bigWrapperView->setState(KestrelPlayerView::Failed);
                                        self->showMessageWithHUD(error->domain);
                                        return;
                                    }
                                    const auto status = LQHttpDownload::statusOf(json);
                                    if (status != 1) {
                                        self->initKestrelPlayer();
                                        self->m_bigWrapperView->setState(KestrelPlayerView::Failed);
                                        self->showMessageWithHUD(OCServiceStatusCode::descriptionWithCode(status));
                                        return;
                                    }
                                    const auto reply = json.object();
                                    // Starts the first episode before the labels are filled. If
                                    // the list has nothing to play, the name, speaker and intro
                                    // are still shown.
                                    self->fillEpisodes(reply.value(QStringLiteral("coursewares")).toArray(),
                                                       reply.value(QStringLiteral("studentToken")).toString());
                                    auto *panel = self->m_panel;
                                    // The grey part is the caption with its colon, four characters
                                    // here and five for the play count below; the value after it
                                    // keeps the label's green.
                                    LQLessonPanel::setPrefixedText(
                                        panel->recordPerson,
                                        QStringLiteral("主讲人:%1").arg(reply.value(QStringLiteral("livePerson")).toString()), 4);
                                    panel->jumpSrc->setText(QStringLiteral("自制"));
                                    panel->recordName->setText(reply.value(QStringLiteral("liveName")).toString());
                                    LQLessonPanel::setPrefixedText(
                                        panel->hits,
                                        QStringLiteral("播放次数:%1次").arg(LQLessonPage::countOf(reply, QStringLiteral("sumLiveCount"))), 5);
                                    panel->setIntro(reply.value(QStringLiteral("description")).toString());
                                    // Sharing needs exactly "Y"; a missing or different value
                                    // disables the button.
                                    self->m_bigWrapperView->controlView()->shareBtn()->setEnabled(
                                        reply.value(QStringLiteral("allowShare")).toString() == QLatin1String("Y"));
                                });
}

// Rebuilds the list and its buttons so that button i + 1 stands for m_videoArray[i]. Entries
// without a usable address are skipped before numbering: of three coursewares with an empty second
// address, the buttons read 1 and 2 and the second plays the third courseware.
void LQVideoKestrelOnDemandViewController::fillEpisodes(const QJsonArray &coursewares, const QString &token)
{
    m_videoArray.clear();
    for (const auto &ware : coursewares) {
        const auto url = ware.toObject().value(QStringLiteral("url")).toString();
        if (url.isEmpty())
            continue;
        const auto entry = episodeFromUrl(url, token);
        if (!entry.isEmpty())
            m_videoArray.append(entry);
    }
    // Old buttons are deleted at once, because episodeButtons() collects whatever children the bar
    // has and would mix them with the new ones.
    qDeleteAll(episodeButtons());
    auto *bar = m_panel->chosePlayVideoSV;
    for (int i = 0; i < m_videoArray.size(); ++i) {
        auto *button = new QPushButton(QString::number(i + 1), bar);
        // episodeButtons() sorts by this number.
        button->setProperty("tag", kFirstEpisodeTag + i);
        // A step of 80 leaves 10 points between buttons: the third starts at 2 * 80 + 10 = 170.
        button->setGeometry(80 * i + 10, 0, 70, 35);
        QFont font = button->font();
        font.setPixelSize(15);
        button->setFont(font);
        // Being disabled marks the chosen episode: it turns green and cannot be clicked again.
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid #cccccc; border-radius: 10px; color: #aaaaaa; background: white; }"
            "QPushButton:disabled { border-color: %1; color: %1; }").arg(LQLessonPanel::kGreen.name()));
        connect(button, &QPushButton::clicked, this, [this, button] { chosePlayVideoBtnClicked(button); });
        button->show();
    }
    // setGeometry() respects a minimum width, so the panel's layout cannot make the bar narrower
    // than its buttons. Three episodes need 3 * 80 + 10 = 250.
    bar->setMinimumWidth(80 * int(m_videoArray.size()) + 10);
    if (m_videoArray.isEmpty()) {
        m_bigWrapperView->setState(KestrelPlayerView::Failed);
        showMessageWithHUD(kNothingToPlay);
        return;
    }
    // Set before GetPlayer(), which reads the episode to load from m_current.
    m_current = 0;
    m_currentChoseVideoBtn = episodeButtons().value(0);
    if (m_currentChoseVideoBtn)
        m_currentChoseVideoBtn->setEnabled(false);
    GetPlayer();
}

QList<QPushButton *> LQVideoKestrelOnDemandViewController::episodeButtons() const
{
    QList<QPushButton *> buttons;
    if (!m_panel)
        return buttons;
    for (auto *button : m_panel->chosePlayVideoSV->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        buttons.append(button);
    // Sorted by tag so that the index of a button matches its episode without relying on the order
    // of the children.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
        return a->property("tag").toInt() < b->property("tag").toInt();
    });
    return buttons;
}

// Requests the episode at m_current; the answer arrives in onAddItemResult(). Keys that
// episodeFromUrl() left out are read as empty strings. An index outside the list requests nothing.
void LQVideoKestrelOnDemandViewController::GetPlayer()
{
    if (m_current < 0 || m_current >= m_videoArray.size())
        return;
    const auto &entry = m_videoArray.at(m_current);
    m_demandDownloader->addItem(entry.value(QStringLiteral("domain")).toString(),
                                entry.value(QStringLiteral("number")).toString(), {},
                                entry.value(QStringLiteral("vodPassword")).toString(), {}, 0,
                                entry.value(QStringLiteral("serviceType")).toString(), false, {});
}

void LQVideoKestrelOnDemandViewController::onAddItemResult(int code, const platform::VodItem &item)
{
    if (code == platform::VodDownloader::kResultFound) {
        m_item = item;
        m_bigWrapperView->setItem(item);
        return;
    }
    // Leaves the buffering state that chosePlayVideoBtnClicked() set, also for codes that have no
    // message.
    m_bigWrapperView->setState(KestrelPlayerView::Failed);
    if (const auto text = resultText(code); !text.isEmpty())
        showMessageWithHUD(text);
}

// Serves both a click and choseNextVideo(). The button's text is the episode number counted from
// 1, so "3" selects index 2. Text that is not a number reads as 0 and is refused, as is the
// episode already chosen.
void LQVideoKestrelOnDemandViewController::chosePlayVideoBtnClicked(QPushButton *button)
{
    const int k = button->text().toInt();
    if (k - 1 == m_current || k < 1 || k > m_videoArray.size())
        return;
    m_current = k - 1;
    // The old button is released before the new one is disabled, so one button at a time is marked
    // as chosen.
    if (m_currentChoseVideoBtn)
        m_currentChoseVideoBtn->setEnabled(true);
    button->setEnabled(false);
    m_currentChoseVideoBtn = button;
    m_bigWrapperView->setState(KestrelPlayerView::Buffering);
    GetPlayer();
}

bool LQVideoKestrelOnDemandViewController::choseNextVideo()
{
    const auto buttons = episodeButtons();
    // With three episodes and m_current at 2, 2 + 1 >= 3 ends the sequence. At 0 the button at
    // index 1 is used, whose text is "2".
    if (!m_currentChoseVideoBtn || m_current + 1 >= buttons.size())
        return false;
    chosePlayVideoBtnClicked(buttons.at(m_current + 1));
    return true;
}

void LQVideoKestrelOnDemandViewController::wrapperViewSwitchAction()
{
    // The video's parent is the only record of which view is where. It is read once before
    // anything moves, because the first placeInto() may change it and the second call needs the
    // old answer.
    const bool videoInBig = m_videoView->parentWidget() == m_bigWrapperView;
    placeInto(videoInBig ? static_cast<QWidget *>(m_docView) : m_videoView, m_bigWrapperView);
    placeInto(videoInBig ? static_cast<QWidget *>(m_videoView) : m_docView, m_smallWrapperView);
}

void LQVideoKestrelOnDemandViewController::hiddenOrShowDocVideo()
{
    auto *button = m_bigWrapperView->controlView()->hiddenDocVideoBtn();
    // Selected means hidden: the button's state is flipped first and the small window then follows
    // it.
    button->setSelected(!button->isSelected());
    m_smallWrapperView->setHidden(button->isSelected());
}

// Moves the small window by one drag step, or refuses the whole step if it would pass a limit;
// nothing is clamped.
bool LQVideoKestrelOnDemandViewController::moveSmallWrapperView(const QPoint &translation)
{
    const QRect moved = m_smallWrapperView->geometry().translated(translation);
    // bottom() and right() name the last point inside the rectangle, hence the + 1 for the edge.
    // On a page 320 wide, a window 153 wide may have its left at 164, where the edge is 317, but
    // not at 165, where it reaches 318.
    if (!(moved.top() > 22 && moved.bottom() + 1 < height() - 47 && moved.left() > 2 && moved.right() + 1 < width() - 2))
        return false;
    m_smallWrapperView->setGeometry(moved);
    // Each orientation remembers its own position, and relayout() puts the window back there.
    if (platform::DeviceOrientation::isLandscape())
        m_smallViewLandFrame = moved;
    else
        m_smallViewPortraitFrame = moved;
    return true;
}

bool LQVideoKestrelOnDemandViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Handled without consuming the event, so the window still processes its own resize.
    if (event->type() == QEvent::Resize && (watched == m_bigWrapperView || watched == m_smallWrapperView)) {
        // The video and the document fill whichever window holds them.
        for (auto *content : {static_cast<QWidget *>(m_videoView), static_cast<QWidget *>(m_docView)})
            if (content && content->parentWidget() == watched)
                content->setGeometry(static_cast<QWidget *>(watched)->rect());
    }
    // From here on only the small window matters; mouse events of the player window pass through.
    if (watched != m_smallWrapperView)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        m_dragging = true;
        // Global positions are needed because the window moves under the pointer, which would
        // shift local coordinates during the drag.
        m_dragLast = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragging) {
        const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        moveSmallWrapperView(now - m_dragLast);
        m_dragLast = now; // every event starts from a zero translation
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_dragging = false;
        return true;
    }
    return false;
}

void LQVideoKestrelOnDemandViewController::shareVideoBtnClick()
{
    const auto link = LQLessonShare::shareLink(ServiceConfig::liveBase(), LQLessonShare::kLiveShareAction,
                                               QStringLiteral("liveId"), m_liveId);
    // Title and intro are read back from their labels, which hold plain text. Before the reply has
    // arrived the intro is empty and the default share text is used.
    LQLessonShare::present(this, LQLessonShare::content(m_panel->recordName->text(), m_panel->introInLabel->text(),
                                                        link, m_recordPhoto));
}

void LQVideoKestrelOnDemandViewController::onLineAdviceBtnClicked()
{
    // Paused before the chat opens; viewWillAppear() resumes the player when this page comes back.
    if (m_demandPlayer)
        m_demandPlayer->pause();
    LQLessonPage::openExpertChat(this);
}

void LQVideoKestrelOnDemandViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    if (m_demandPlayer)
        m_demandPlayer->resume();
    LQLessonPage::pageWillAppear(this, kPageName, animated);
}

void LQVideoKestrelOnDemandViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    LQLessonPage::pageWillDisappear(this, kPageName, animated);
}

void LQVideoKestrelOnDemandViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    relayout();
}

// Places everything for the current size and orientation. It runs on each resize and returns early
// for those that come before viewDidLoad() has built the panel and the player.
void LQVideoKestrelOnDemandViewController::relayout()
{
    if (!m_bigWrapperView || !m_panel)
        return;
    const bool landscape = platform::DeviceOrientation::isLandscape();
    // The default frames are set again only when the portrait width changes, so a window the user
    // has dragged keeps its place through other layouts, including a turn to landscape and back.
    if (!landscape && m_framesWidth != width()) {
        // The window's frames follow the page's portrait width.
        m_framesWidth = width();
        // Leaves 163 - 153 = 10 points at the right. A page 375 wide gives x = 212 and y = 210 +
        // 30 = 240.
        m_smallViewPortraitFrame = QRect(width() - 163, width() * 9 / 16 + 30, 153, 90);
        // Worked out while still in portrait, so the longer side stands for the later landscape
        // width: 375 x 667 gives x = 667 - 163 = 504.
        m_smallViewLandFrame = QRect(qMax(width(), height()) - 163, 55, 153, 90);
    }
    m_panel->layout(width(), height());
    // In landscape both parts of the panel are hidden, though they have still been laid out.
    m_panel->footView->setVisible(!landscape);
    m_panel->onLineView->setVisible(!landscape);
    m_bigWrapperView->setGeometry(LQLessonPage::playerFrame(size(), landscape));
    m_smallWrapperView->setGeometry(landscape ? m_smallViewLandFrame : m_smallViewPortraitFrame);
    m_smallWrapperView->raise();
    // The background colour depends on the orientation, so the page is repainted.
    update();
}

void LQVideoKestrelOnDemandViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool landscape = platform::DeviceOrientation::isLandscape();
    painter.fillRect(rect(), landscape ? QColor(Qt::black) : QColor(Qt::white));
    // Portrait gets a black strip 20 points high at the top, the same 20 that
    // LQLessonPanel::layout() adds to the player's height before placing the foot.
    if (!landscape)
        painter.fillRect(QRect(0, 0, width(), 20), Qt::black);
}
