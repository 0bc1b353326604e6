#include "feed/AlbumScreens.h"

#include "feed/LQClassPhotoViewController.h"
#include "ui/ScreenRegistry.h"

#include <QtGlobal>

void registerAlbumScreens()
{
    // The album's pictures live in this library, which the program links statically.
    Q_INIT_RESOURCE(album);
    ScreenRegistry::registerScreen(QStringLiteral("LQClassPhotoViewController"),
                                   [](const QVariantMap &) { return new LQClassPhotoViewController; });
}
