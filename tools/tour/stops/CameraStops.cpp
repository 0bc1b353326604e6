// Tour stops of the classroom cameras: the camera list, a camera playing its
// live picture, and the director's two ways to set the video contact.
#include "../AppTour.h"

#include "app/AppDelegate.h"
#include "ui/ScreenRegistry.h"
#include "camera/LQChoseLinkerViewController.h"
#include "camera/LQNewLinkerViewController.h"
#include "camera/LQMonitorDisplayView.h"
#include "camera/LQPlayItemCell.h"
#include "camera/LQPlayingViewController.h"
#include "camera/LQVyrSDKWrapper.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "service/ServiceConfig.h"

#include "VyrSDK/VyrService/Internal/VyrSDK.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// A QPointer turns null when its screen is destroyed, so the timers and ready checks below can
// test it after the tour has left the screen.
QPointer<LQPlayingViewController> s_cameraScreen;
QPointer<LQChoseLinkerViewController> s_chooser;

// Pushes without animation and keeps the screen for the ready checks. On failure it returns null
// and leaves s_cameraScreen as it was, so callers must check the result before they start playing.
LQPlayingViewController *pushCameraScreen()
{
    auto *navigation = AppDelegate::shared()->selectedNavViewController();
    if (!navigation)
        return nullptr;
    auto *screen = qobject_cast<LQPlayingViewController *>(
        ScreenRegistry::make(LQPlayingViewController::kClassName, {}, LQPlayingViewController::kTitle));
    if (!screen)
        return nullptr;
    navigation->pushViewController(screen, false);
    s_cameraScreen = screen;
    return screen;
}

bool listShown()
{
    // The pointer is tested first because the other terms use it. A finished load is not enough:
    // the table needs a section and the contact label a text, so the shot does not show a
    // half-filled screen.
    return s_cameraScreen && !s_cameraScreen->isListLoading() && s_cameraScreen->tableView()->numberOfSections() > 0
        && !s_cameraScreen->linkerNameLabel()->text().isEmpty();
}

// Once the list is there (and the camera cloud signed in), the first camera's
// play control is used, as a teacher would.
void playFirstCameraWhenListed(int triesLeft)
{
    // With 100 tries spaced 200 ms apart the retries last about 20 seconds, which fits in the
    // stop's 30 second timeout.
    if (!s_cameraScreen || triesLeft <= 0)
        return;
    if (!listShown() || !VyrIsLoggedIn()) {
        // The screen is the timer's context object, so Qt drops the pending call if the screen
        // goes away first.
        QTimer::singleShot(200, s_cameraScreen, [triesLeft] { playFirstCameraWhenListed(triesLeft - 1); });
        return;
    }
    auto *cell = qobject_cast<LQPlayItemCell *>(
        s_cameraScreen->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
    if (cell)
        cell->cellPlayButton()->click();
}

// Initialising this constant runs the lambda, which registers the stops during static
// initialisation; the value itself carries no information.
const bool registered = [] {
    AppTour::addStop({
        .name = QStringLiteral("camera-list"),
        .account = AppTour::kTeacher,
        .order = 1000,
        .go = [] { pushCameraScreen(); },
        .ready = listShown,
        .timeoutMs = 15000,
    });
    AppTour::addStop({
        .name = QStringLiteral("camera-playing"),
        .account = AppTour::kTeacher,
        .order = 1001,
        .go =
            [] {
                if (!VyrIsLoggedIn()) {
                    // The shell signs in to the camera cloud after login; a
                    // tour that came here quicker does it itself.
                    const QString account = ServiceConfig::cameraCloudAccount();
                    // The result of the sign-in is not awaited here. playFirstCameraWhenListed
                    // keeps testing VyrIsLoggedIn until the camera may be played.
                    LQVyrSDKWrapper::shareInstance()->loginWithUserName(account, account, {}, {});
                }
                if (pushCameraScreen())
                    playFirstCameraWhenListed(100);
            },
        .ready =
            [] {
                // Six pictures or more, together with the playing state, show that the stream is
                // running and not merely opened.
                return s_cameraScreen && s_cameraScreen->pictureCount() > 5
                    && s_cameraScreen->displayView()->state() == LQMonitorDisplayStatePlaying;
            },
        .settleMs = 1000,
        .timeoutMs = 30000,
    });
    AppTour::addStop({
        .name = QStringLiteral("camera-contact-chooser"),
        .account = AppTour::kDirector,
        .order = 1002,
        .go =
            [] {
                auto *navigation = AppDelegate::shared()->selectedNavViewController();
                if (!navigation)
                    return;
                // The name and number are set before the push, so the chooser already holds the
                // current contact when it appears. s_chooser is set last and lets the ready check
                // wait for the list of choices.
                auto *chooser = new LQChoseLinkerViewController;
                chooser->setLinkerName(QStringLiteral("陈晓燕"));
                chooser->setLinkerPhoneNum(QStringLiteral("13800000001"));
                navigation->pushViewController(chooser, false);
                s_chooser = chooser;
            },
        .ready = [] { return s_chooser && !s_chooser->modelArray().isEmpty(); },
        .timeoutMs = 10000,
    });
    AppTour::addStop({
        .name = QStringLiteral("camera-new-contact"),
        .account = AppTour::kDirector,
        .order = 1003,
        .go =
            [] {
                // This stop has an empty ready, so it waits for no data of its own.
                if (auto *navigation = AppDelegate::shared()->selectedNavViewController())
                    navigation->pushViewController(ScreenRegistry::make(LQNewLinkerViewController::kClassName),
                                                   false);
            },
        .ready = {},
    });
    return true;
}();

} // namespace
