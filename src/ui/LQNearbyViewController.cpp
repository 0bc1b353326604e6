/*
 * Builds a page with an animation and a button that leads to a map of schools. Loading sends a
 * request and then builds the controls together with two map screens, which are made ahead without
 * a parent. A tap on the button names the search and pushes the first map screen, whose stack then
 * owns it; what was not handed over is deleted in the destructor.
 */
#include "ui/LQNearbyViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "ui/LQMapManagerViewController.h"
#include "ui/LQMapViewController.h"
#include "ui/MicrophoneAnimationView.h"
#include "ui/ScreenLook.h"
#include "ui/UIScreenBounds.h"

#include <QPushButton>

const QString LQNearbyViewController::kSchoolsTitle = QStringLiteral("附近的学校");
const QString LQNearbyViewController::kSchoolKeyword = QStringLiteral("学校");

LQNearbyViewController::LQNearbyViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

// A map screen with a parent controller belongs to a stack and must not be deleted here as well.
// The second one is not pushed by this class, so it is deleted in any case; if the view never
// loaded, it is null and the delete does nothing.
LQNearbyViewController::~LQNearbyViewController()
{
    // The map screens wait here until one is pushed (its stack owns it then).
    if (m_mapViewController && !m_mapViewController->parentViewController())
        delete m_mapViewController;
    delete m_mapManagerViewController;
}

void LQNearbyViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    downloadDate();
    // Built here so that the schools button always has its map screen.
    addView();
}

void LQNearbyViewController::downloadDate()
{
    // The answer is ignored: nothing on this page waits for it or depends on it.
    LQHttpDownload::download(QStringLiteral("authority_getAuthorityList.action"), {},
                             [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
}

void LQNearbyViewController::addView()
{
    setTitleMessage(QStringLiteral("发现"));
    setShowLeft(true);
    setShowRight(false);
    auto *history = new platform::BarButtonItem(QStringLiteral("历史"), [this] { historyBtnClicked(); });
    history->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(history);
    // Made without a parent, so ownership stays open until a push.
    m_mapViewController = new LQMapViewController;
    m_mapManagerViewController = new LQMapManagerViewController;
    m_animationView = new MicrophoneAnimationView(this);
    m_animationView->setGeometry(0, topLayoutGuide(), UIScreenBounds::width(), 400);
    auto *schools = new QPushButton(kSchoolsTitle, this);
    schools->setObjectName(QStringLiteral("schoolButton"));
    schools->setFont(UIScreenBounds::systemFont(16));
    // A phone's text button: the title alone, in the app's tint.
    schools->setFlat(true);
    schools->setFocusPolicy(Qt::NoFocus);
    schools->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                          "QPushButton:pressed { color: rgba(77, 128, 43, 0.5); }")
                               .arg(ScreenLook::barTint().name()));
    // Centred, 20 below the animation, which is 400 high: at a screen width of 375 the button runs
    // from x = 107 to 267.
    schools->setGeometry(UIScreenBounds::width() / 2 - 80, topLayoutGuide() + 420, 160, 40);
    connect(schools, &QPushButton::clicked, this, [this] { schoolBtnClick(); });
}

void LQNearbyViewController::schoolBtnClick()
{
    // The guarded pointer reads null once the map screen has been destroyed.
    if (!m_mapViewController || !navigationController())
        return;
    // Both names go in before the push, because the map screen reads them when its view loads.
    m_mapViewController->setNearbyName(kSchoolsTitle);
    m_mapViewController->setSearcherName(kSchoolKeyword);
    navigationController()->pushViewController(m_mapViewController, true);
}
