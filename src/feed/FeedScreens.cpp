/*
 * Registers builder functions for two screens under their class names, so that they can be opened
 * by name. The growth record's builder also passes the caller's arguments to the new screen before
 * returning it.
 */
#include "feed/FeedScreens.h"

#include "feed/LQFriendViewController.h"
#include "feed/LQGrowthRecordViewController.h"
#include "ui/ScreenRegistry.h"

void registerFeedScreens()
{
    ScreenRegistry::registerScreen(QStringLiteral("LQFriendViewController"),
                                   [](const QVariantMap &) { return new LQFriendViewController; });
    // The person card's keys: userId, isForMyself, isForTeacher, userName, photoPath.
    ScreenRegistry::registerScreen(QStringLiteral("LQGrowthRecordViewController"), [](const QVariantMap &arguments) {
        auto *record = new LQGrowthRecordViewController;
        // A missing key yields an invalid QVariant, which converts to 0, false or an empty string,
        // so callers may leave keys out.
        record->setUserId(arguments.value(QStringLiteral("userId")).toLongLong());
        record->setIsForMyself(arguments.value(QStringLiteral("isForMyself")).toBool());
        record->setIsForTeacher(arguments.value(QStringLiteral("isForTeacher")).toBool());
        record->setUserName(arguments.value(QStringLiteral("userName")).toString());
        record->setPhotoPath(arguments.value(QStringLiteral("photoPath")).toString());
        return record;
    });
}
