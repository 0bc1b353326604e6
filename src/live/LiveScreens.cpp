#include "live/LiveScreens.h"

#include "live/LQBabyClassViewController.h"
#include "live/LQLivingSummaryViewController.h"
#include "live/LiveRecords.h"

#include "ui/ScreenRegistry.h"

#include <QtGlobal>

void registerLiveScreens()
{
    Q_INIT_RESOURCE(live);
    ScreenRegistry::registerScreen(QStringLiteral("LQBabyClassViewController"),
                                   [](const QVariantMap &) { return new LQBabyClassViewController; });
    ScreenRegistry::registerScreen(QStringLiteral("LQLivingSummaryViewController"), [](const QVariantMap &arguments) {
        auto *summary = new LQLivingSummaryViewController;
        summary->setLiveInfoModel(liverecords::liveRecordArgument(arguments));
        return summary;
    });
}
