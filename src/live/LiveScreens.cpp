/*
 * Registers the live screens by class name, each with a function that builds a new one. The
 * summary and the classroom are handed the lesson record from the arguments before they are
 * returned, while the other two ignore their arguments.
 */
#include "live/LiveScreens.h"

#include "live/LQBabyClassViewController.h"
#include "live/LQLivingSummaryViewController.h"
#include "live/LiveRecords.h"
#include "live/classroom/LQLivingClassroomViewController.h"
#include "live/stream/LQEducateLiveRadioViewController.h"

#include "ui/ScreenRegistry.h"

#include <QtGlobal>

void registerLiveScreens()
{
    // Resources linked in from a static library are not registered by themselves; this macro does
    // it, and it must be used outside any namespace.
    Q_INIT_RESOURCE(live);
    Q_INIT_RESOURCE(live_room);
    ScreenRegistry::registerScreen(QStringLiteral("LQBabyClassViewController"),
                                   [](const QVariantMap &) { return new LQBabyClassViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQLivingSummaryViewController"), [](const QVariantMap &arguments) {
        auto *summary = new LQLivingSummaryViewController;
        // Without a record among the arguments this passes a null pointer.
        summary->setLiveInfoModel(liverecords::liveRecordArgument(arguments));
        return summary;
    });
    // The classroom of a lesson on air, opened by the summary page.
    ScreenRegistry::registerScreen(liverecords::kClassroomScreen, [](const QVariantMap &arguments) {
        auto *classroom = new LQLivingClassroomViewController;
        classroom->setLiveVideoModel(liverecords::liveRecordArgument(arguments));
        return classroom;
    });
    // The live broadcasts, reached from the discover tab.
    ScreenRegistry::registerScreen(QStringLiteral("LQEducateLiveRadioViewController"),
                                   [](const QVariantMap &) { return new LQEducateLiveRadioViewController; });
}
