/*
 * Runs a lesson page made of a video player and an information panel. Loading the view builds the
 * player from the preset URL, then the panel, lays both out and requests the intro, whose reply
 * fills the panel's labels and decides whether the player offers sharing. The reply handler uses
 * both widgets without checking them, so they must exist before the request goes out. Layout and
 * painting read the device orientation afresh, so a turn is handled by the resize it causes.
 */
#include "lessons/LQVideoOnDemandViewController.h"

#include "lessons/LQLessonPanel.h"
#include "lessons/LQLessonPage.h"
#include "lessons/LQLessonShare.h"
#include "lessons/player/QPPlayerView.h"

#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"

#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/NavigationController.h"

#include <QJsonObject>
#include <QPainter>

LQVideoOnDemandViewController::LQVideoOnDemandViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

LQVideoOnDemandViewController::~LQVideoOnDemandViewController()
{
    // Null when the page goes away before viewDidLoad() ran. Otherwise the player, a child widget,
    // is still alive here, because Qt deletes children after this body.
    if (m_playerView) {
        m_playerView->cancelAutoFadeOutControlBar();
        m_playerView->resetPlayer();
    }
}

void LQVideoOnDemandViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    initPlayer();
    m_panel = new LQLessonPanel(this, false);
    connect(m_panel->onLineButton, &QPushButton::clicked, this, &LQVideoOnDemandViewController::onLineAdviceBtnClicked);
    // The panel is built after the player, and Qt stacks later siblings above earlier ones;
    // raising puts the player back on top.
    m_playerView->raise();
    // Resizes before this point were ignored by relayout(), which needs both widgets, hence the
    // explicit call.
    relayout();
    loadHttpIntroData();
}

void LQVideoOnDemandViewController::initPlayer()
{
    m_playerView = new QPPlayerView(this);
    // The blocks stay with the player, so they capture a guarded pointer that turns null with the
    // page.
    QPointer<LQVideoOnDemandViewController> self(this);
    // Read once, here: a later setVideourl() does not reach the player.
    m_playerView->setVideoURL(QUrl(m_videourl));
    m_playerView->setHasShare(m_isAllowShare);
    m_playerView->setGoBackBlock([self] {
        if (self && self->navigationController())
            self->navigationController()->popViewController(true);
    });
    m_playerView->setShareBlock([self] {
        if (self)
            self->shareVideoBtnClick();
    });
}

void LQVideoOnDemandViewController::loadHttpIntroData()
{
    QVariantMap form;
    // Tests for null, not empty: an id that was not set is left out of the form, while an empty
    // but non-null one is still sent.
    if (!m_recordId.isNull())
        form.insert(QStringLiteral("recordId"), m_recordId);
    QPointer<LQVideoOnDemandViewController> self(this);
    LQHttpDownload::eduDownload(kIntroAction, form,
                                [self](const QByteArray &, const QJsonDocument &json,
                                       const std::optional<platform::Error> &error) {
                                    // The reply can come after the page was closed.
                                    if (!self)
                                        return;
                                    if (error) {
                                        self->showMessageWithHUD(error->domain);
                                        return;
                                    }
                                    // A refused request changes nothing: labels and the share flag
                                    // keep their values, and no message appears.
                                    if (LQHttpDownload::statusOf(json) != 1)
                                        return;
                                    const auto reply = json.object();
                                    auto *panel = self->m_panel;
                                    // The last argument equals the length of the fixed prefix, 4
                                    // characters for "主讲人:" here and 3 for "点播:" below; change
                                    // text and number together.
                                    LQLessonPanel::setPrefixedText(
                                        panel->recordPerson,
                                        QStringLiteral("主讲人:%1").arg(reply.value(QStringLiteral("recordPerson")).toString()), 4);
                                    panel->jumpSrc->setText(reply.value(QStringLiteral("jumpSrc")).toString());
                                    panel->recordName->setText(reply.value(QStringLiteral("recordName")).toString());
                                    LQLessonPanel::setPrefixedText(
                                        panel->hits, QStringLiteral("点播:%1次").arg(LQLessonPage::countOf(reply, QStringLiteral("hits"))), 3);
                                    // Sharing needs exactly the string "Y". A missing key, or a
                                    // JSON true instead of a string, reads as empty and so turns
                                    // it off.
                                    self->m_isAllowShare = reply.value(QStringLiteral("allowShare")).toString() == QLatin1String("Y");
                                    self->m_playerView->setHasShare(self->m_isAllowShare);
                                    panel->setIntro(reply.value(QStringLiteral("description")).toString());
                                });
}

void LQVideoOnDemandViewController::shareVideoBtnClick()
{
    const auto link = LQLessonShare::shareLink(ServiceConfig::liveBase(), LQLessonShare::kRecordShareAction,
                                               QStringLiteral("recordId"), m_recordId);
    // Title and text are read back from the labels, so the shared content is what the page shows
    // at that moment.
    LQLessonShare::present(this, LQLessonShare::content(m_panel->recordName->text(), m_panel->introInLabel->text(),
                                                        link, m_recordPhoto));
}

void LQVideoOnDemandViewController::onLineAdviceBtnClicked()
{
    m_playerView->pause();
    LQLessonPage::openExpertChat(this);
}

void LQVideoOnDemandViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Runs at each appearance, so the lesson also resumes on return from the chat, before which
    // onLineAdviceBtnClicked() paused it.
    if (m_playerView)
        m_playerView->play();
    LQLessonPage::pageWillAppear(this, kPageName, animated);
}

void LQVideoOnDemandViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    LQLessonPage::pageWillDisappear(this, kPageName, animated);
}

void LQVideoOnDemandViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    relayout();
}

void LQVideoOnDemandViewController::relayout()
{
    // Resize events can arrive before viewDidLoad() has made the widgets.
    if (!m_playerView || !m_panel)
        return;
    const bool landscape = platform::DeviceOrientation::isLandscape();
    m_panel->layout(width(), height());
    m_panel->footView->setVisible(!landscape);
    m_panel->onLineView->setVisible(!landscape);
    m_playerView->setGeometry(LQLessonPage::playerFrame(size(), landscape));
    // The background depends on the orientation too, so it is repainted with the new layout.
    update();
}

void LQVideoOnDemandViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool landscape = platform::DeviceOrientation::isLandscape();
    painter.fillRect(rect(), landscape ? QColor(Qt::black) : QColor(Qt::white));
    if (!landscape)
        painter.fillRect(QRect(0, 0, width(), 20), Qt::black); // behind the status bar
}
