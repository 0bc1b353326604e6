/*
 * Registers the two lesson pages under their class names, each with a factory that copies the
 * caller's arguments into a new page. A key missing from the arguments yields a null string.
 */
#include "lessons/LessonScreens.h"

#include "lessons/LQVideoKestrelOnDemandViewController.h"
#include "lessons/LQVideoOnDemandViewController.h"

#include "ui/ScreenRegistry.h"

#include <QtGlobal>

// Must stay in the global namespace, as Q_INIT_RESOURCE cannot be used inside another one.
void registerLessonScreens()
{
    // The players' pictures live in this library's resources.
    Q_INIT_RESOURCE(lessons);
    ScreenRegistry::registerScreen(QStringLiteral("LQVideoOnDemandViewController"), [](const QVariantMap &arguments) {
        // Returned without a parent, so ownership passes to the caller. The URL has to be set
        // here, because the page reads it when its view loads.
        auto *page = new LQVideoOnDemandViewController;
        page->setRecordId(arguments.value(QStringLiteral("recordId")).toString());
        page->setRecordPhoto(arguments.value(QStringLiteral("recordPhoto")).toString());
        page->setVideourl(arguments.value(QStringLiteral("videourl")).toString());
        return page;
    });
    ScreenRegistry::registerScreen(QStringLiteral("LQVideoKestrelOnDemandViewController"),
                                   [](const QVariantMap &arguments) {
                                       auto *page = new LQVideoKestrelOnDemandViewController;
                                       page->setRecordId(arguments.value(QStringLiteral("recordId")).toString());
                                       page->setRecordPhoto(arguments.value(QStringLiteral("recordPhoto")).toString());
                                       page->setLiveId(arguments.value(QStringLiteral("liveId")).toString());
                                       return page;
                                   });
}
