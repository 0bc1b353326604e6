/*
 * Runs the modal picker: on load it fills in the album kinds and pushes either the no-access page
 * or the album list as its root page. The pages report back through finishPicking() and
 * cancelPicking(), which pair a delegate call with the dismissal, in opposite orders.
 */
#include "ui/THCAssetsPickerController.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "ui/THCAuthorizeDeniedController.h"
#include "ui/THCPhotoAlbumController.h"

#include <QPointer>

namespace {

// Counts images only, so a library holding nothing but videos is reported as having no photos.
// Stops at the first user-library album with an image in it.
bool libraryHasPhotos()
{
    auto &library = platform::PhotoLibrary::shared();
    const platform::PhotoLibrary::FetchOptions images{false, platform::PhotoAsset::MediaType::Image};
    for (const auto &all : library.fetchSmartAlbums(platform::PhotoAssetCollection::SmartAlbumUserLibrary)) {
        if (!library.fetchAssets(all, images).isEmpty())
            return true;
    }
    return false;
}

} // namespace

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
    // A list set before the view loads is kept as it is.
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
    const bool refused = status == Status::Restricted || status == Status::Denied;
    if (refused)
        pushViewController(new THCAuthorizeDeniedController(this), false);
    else
        pushViewController(new THCPhotoAlbumController(this), false);
    // The order of the tests saves work: the library is searched only when there is a message to
    // show and access was not refused.
    if (!alertWithoutPhotos.isEmpty() && (refused || !libraryHasPhotos()))
        platform::AlertView::showMessage({}, alertWithoutPhotos);
}

void THCAssetsPickerController::finishPicking(const QList<platform::PhotoAsset> &assets)
{
    // The delegate may destroy the picker during the call, so the dismissal goes through a guarded
    // pointer.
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
