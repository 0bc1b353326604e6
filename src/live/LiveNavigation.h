#pragma once

#include "live/LiveRecords.h"

#include <QString>

#include <functional>

namespace platform {
class NavigationController;
} // namespace platform

// The pages a lecture screen opens, the same way from every screen.
namespace livenavigation {

inline const QString kRecordCountAction = QStringLiteral("sdRecord_updateByRecordCount.action");
inline const QString kViewCountAction = QStringLiteral("sdLive_addByLiveCount.action");

// The summary page of `record`, pushed with the bottom bar hidden.
void openSummary(platform::NavigationController *nav, const LQEducateLiveRadioModelPtr &record);

// The recorded-lesson page, playing `recordPath` or else `jumpUrl`; then,
// when there is something to play, one play is counted on the server and
// `counted` runs if the server took it (on the main thread).
void openRecordedLesson(platform::NavigationController *nav, const QString &recordId, const QString &recordPhoto,
                        const QString &recordPath, const QString &jumpUrl, std::function<void()> counted = {});

// The replay of an ended lesson; then one view of it is counted (the answer
// is not needed).
void openReplay(platform::NavigationController *nav, const QString &liveId, const QString &livePhoto);

} // namespace livenavigation
