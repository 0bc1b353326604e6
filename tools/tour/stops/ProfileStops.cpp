// The me tab and the screens reached from it.
#include "AppTour.h"

#include "account/LQBindingCardViewController.h"
#include "account/LQEditorSelfInfoViewController.h"
#include "account/LQGeneralSettingViewController.h"
#include "account/LQJoinViewController.h"
#include "account/LQMeDataViewController.h"
#include "account/LQMessageInformViewController.h"
#include "account/LQPersonalInfoViewController.h"
#include "account/LQRecommendViewController.h"
#include "account/LQSettingViewController.h"
#include "account/LQUsViewController.h"
#include "app/AppDelegate.h"
#include "app/TabbarViewController.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>

namespace {

constexpr int kMeTab = 4;

// Selects the me tab as a side effect and then returns its stack, or null if the selected
// controller is not a navigation controller. The first stop calls it for the selection alone.
platform::NavigationController *meTab()
{
    auto *tabs = AppDelegate::shared()->mainViewController();
    tabs->setSelectedIndex(kMeTab);
    return qobject_cast<platform::NavigationController *>(tabs->selectedViewController());
}

// Takes over the screen: it is pushed when the tab has a stack and deleted otherwise. Callers can
// therefore pass a fresh object, but must not use a raw pointer to it afterwards.
void pushOnMeTab(platform::ViewController *screen)
{
    if (auto *navigation = meTab())
        navigation->pushViewController(screen, false);
    else
        delete screen;
}

// QPointer turns null when its object is destroyed, so a ready check made after the screen is gone
// reports false and does not read freed memory. s_card is shared by both person card stops and
// follows the one opened last.
QPointer<LQMeDataViewController> s_myData;
QPointer<LQPersonalInfoViewController> s_card;

// Registers the stops during static initialisation. Screens are created inside go, not here,
// because widgets need a running application.
const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("me-tab"), .order = 700, .go = [] { meTab(); }, .settleMs = 1200});
    // The pointer is assigned before the push, so it also notices if pushOnMeTab deletes the
    // screen. In Qt an empty string equals a null one, so the comparison waits for a card text
    // with content.
    AppTour::addStop({.name = QStringLiteral("me-my-data"), .order = 701,
                      .go = [] { pushOnMeTab(s_myData = new LQMeDataViewController); },
                      .ready = [] { return s_myData && s_myData->cardStr() != QString(); }});
    AppTour::addStop({.name = QStringLiteral("me-profile-editor"), .order = 702,
                      .go = [] { pushOnMeTab(new LQEditorSelfInfoViewController); }, .settleMs = 1200});
    AppTour::addStop({.name = QStringLiteral("me-card-binding"), .order = 703,
                      .go = [] { pushOnMeTab(new LQBindingCardViewController); }, .settleMs = 1000});
    AppTour::addStop({.name = QStringLiteral("me-settings"), .order = 704,
                      .go = [] { pushOnMeTab(new LQSettingViewController); }});
    AppTour::addStop({.name = QStringLiteral("me-settings-general"), .order = 705,
                      .go = [] { pushOnMeTab(new LQGeneralSettingViewController); }});
    AppTour::addStop({.name = QStringLiteral("me-settings-messages"), .order = 706,
                      .go = [] { pushOnMeTab(new LQMessageInformViewController); }});
    AppTour::addStop({.name = QStringLiteral("me-recommend"), .order = 707,
                      .go = [] { pushOnMeTab(new LQRecommendViewController); }});
    AppTour::addStop({.name = QStringLiteral("me-about"), .order = 708, .go = [] { pushOnMeTab(new LQUsViewController); }});
    AppTour::addStop({.name = QStringLiteral("person-card-teacher"), .account = AppTour::kDirector, .order = 709,
                      .go = [] {
                          auto *card = new LQPersonalInfoViewController;
                          // The user and the role are set before the push, so the card has both
                          // when it appears.
                          card->setUserId(2);
                          card->setIsTeacher(true);
                          pushOnMeTab(s_card = card);
                      },
                      .ready = [] { return s_card && s_card->hasTelephone(); }, .settleMs = 1500});
    // Asks only that the person's data has arrived, while the teacher card above waits for a
    // telephone number.
    AppTour::addStop({.name = QStringLiteral("person-card-parent"), .order = 710,
                      .go = [] {
                          auto *card = new LQPersonalInfoViewController;
                          card->setUserId(101);
                          card->setIsTeacher(false);
                          pushOnMeTab(s_card = card);
                      },
                      .ready = [] { return s_card && s_card->personInfoModel().has_value(); }, .settleMs = 1500});
    AppTour::addStop({.name = QStringLiteral("join-class-scanner"), .order = 711,
                      .go = [] {
                          auto *scanner = new LQJoinViewController;
                          // Read before the push, while the screen underneath is still on top;
                          // afterwards the top would be the scanner itself. Without a stack this
                          // is skipped and pushOnMeTab deletes the scanner.
                          if (auto *navigation = meTab())
                              scanner->setLastTopViewController(navigation->topViewController());
                          pushOnMeTab(scanner);
                      }});
    return true;
}();

} // namespace
