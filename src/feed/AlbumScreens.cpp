#include "feed/AlbumScreens.h"

#include "feed/LQClassPhotoViewController.h"
#include "ui/ScreenRegistry.h"

void registerAlbumScreens()
{
    ScreenRegistry::registerScreen(QStringLiteral("LQClassPhotoViewController"),
                                   [](const QVariantMap &) { return new LQClassPhotoViewController; });
}
