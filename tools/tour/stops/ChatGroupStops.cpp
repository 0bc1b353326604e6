// The family group's details, for the first pupil of the teacher's first class,
// on the chat stops' messaging server where the group has its members.
#include "AppTour.h"
#include "TourMessaging.h"

#include "app/AppDelegate.h"
#include "chat/LQChatGroupInfoViewController.h"
#include "chat/LQChatwelliCache.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/ScreenRegistry.h"

#include <QElapsedTimer>

namespace {

// Walks the classes in cache order and skips pupils without a group: if the first two have none
// and the third has one, the third's id is returned. An empty string means that the cache has no
// group yet, and the ready check takes it as a reason to wait.
QString firstFamilyGroup()
{
    for (const auto &section : LQChatwelliCache::shareCache().orbydSectionList())
        for (const auto &pupil : section->students)
            if (!pupil.groupId.isEmpty())
                return pupil.groupId;
    return {};
}

const bool registered = [] {
    AppTour::addStop({.name = QStringLiteral("chat-group-details"), .order = 1400,
                      .go = [] {
                          // The messaging world comes first because it creates the group on the
                          // server. The fetch gets no completion handler; its result is picked up
                          // from the cache by the ready check.
                          setUpChatWorld();
                          LQChatwelliCache::shareCache().fetchOrbitYradClassListWithCompletion(nullptr);
                      },
                      .ready = [] {
                          // The group id is known only once the class list has arrived, so the
                          // push happens here and not in go. This flag outlives the single call
                          // and keeps repeated checks from pushing the screen again.
                          static bool pushed = false;
                          auto *nav = AppDelegate::shared()->selectedNavViewController();
                          if (!nav)
                              return false;
                          if (!pushed) {
                              const QString groupId = firstFamilyGroup();
                              if (groupId.isEmpty()) {
                                  // The sign-in's own steps may reset the cache after `go`: ask again.
                                  static QElapsedTimer asked;
                                  // The timer is invalid before its first start, so the first miss
                                  // asks at once. After that, a miss at 800 ms stays quiet and one
                                  // at 1600 ms asks again.
                                  if (!asked.isValid() || asked.elapsed() > 1500) {
                                      asked.start();
                                      LQChatwelliCache::shareCache().fetchOrbitYradClassListWithCompletion(nullptr);
                                  }
                                  return false;
                              }
                              auto *details = ScreenRegistry::make(LQChatGroupInfoViewController::kClassName,
                                                                   {{QStringLiteral("groupId"), groupId}});
                              if (!details)
                                  return false;
                              nav->pushViewController(details, false);
                              pushed = true;
                              // The new screen has had no time to load, so it is judged on a later
                              // call.
                              return false;
                          }
                          // The cast gives null while another screen is on top. A visible progress
                          // HUD also holds the stop back, as it would cover the details in the
                          // shot.
                          auto *details = dynamic_cast<LQChatGroupInfoViewController *>(nav->topViewController());
                          return details && platform::ProgressHUD::visibleHUDs().isEmpty()
                              && !details->dataSoucrce().isEmpty();
                      },
                      .timeoutMs = 15000});
    return true;
}();

} // namespace
