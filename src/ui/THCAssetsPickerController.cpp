#include "ui/THCAssetsPickerController.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "ui/THCAuthorizeDeniedController.h"
#include "ui/THCPhotoAlbumController.h"

#include <QPointer>

THCAssetsPickerController::THCAssetsPickerController()
    : platform::NavigationController(nullptr)
{
}

void THCAssetsPickerController::viewDidLoad()
{
    platform::NavigationController::viewDidLoad();
    navigationBar()->setTintColor(Qt::black);
    initAssetCollectionSubtypes();
    configAssetsPickerControllerUI();
}

void THCAssetsPickerController::initAssetCollectionSubtypes()
{
    if (!assetCollectionSubtypes.isEmpty())
        return;
    using C = platform::PhotoAssetCollection;
    assetCollectionSubtypes = {C::SmartAlbumUserLibrary, C::SmartAlbumPanoramas, C::SmartAlbumBursts,
                               C::SmartAlbumFavorites,   C::SmartAlbumRecentlyAdded,
                               C::SmartAlbumSelfPortraits, C::SmartAlbumScreenshots};
}

void THCAssetsPickerController::configAssetsPickerControllerUI()
{
    using Status = platform::PhotoLibrary::AuthorizationStatus;
    const auto status = platform::PhotoLibrary::authorizationStatus();
    if (status == Status::Restricted || status == Status::Denied) {
        pushViewController(new THCAuthorizeDeniedController(this), false);
        return;
    }
    pushViewController(new THCPhotoAlbumController(this), false);
}

void THCAssetsPickerController::finishPicking(const QList<platform::PhotoAsset> &assets)
{
    QPointer<THCAssetsPickerController> self(this);
    if (auto *delegate = m_delegate.get())
        delegate->assetsPickerController(this, assets);
    if (self)
        dismissViewController(true);
}

void THCAssetsPickerController::cancelPicking()
{
    // The delegate hears of the cancel once the picker is on its way out.
    QPointer<THCAssetsPickerController> self(this);
    dismissViewController(true);
    if (self) {
        if (auto *delegate = m_delegate.get())
            delegate->assetsPickerControllerDidCancel(this);
    }
}
