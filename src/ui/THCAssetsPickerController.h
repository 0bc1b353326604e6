#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>

class THCAssetsPickerController;

class THCAssetsPickerControllerDelegate
{
public:
    virtual ~THCAssetsPickerControllerDelegate() = default;
    // In the order they were selected; sent before the picker goes.
    virtual void assetsPickerController(THCAssetsPickerController *picker,
                                        const QList<platform::PhotoAsset> &didFinishPickingAssets) {}
    virtual void assetsPickerControllerDidCancel(THCAssetsPickerController *picker) {}
};

// A modal picker of several photo-library pictures: the album list (or the
// no-access screen), an album's grid and a full-screen preview, a limit, and
// a delegate that receives the chosen assets.
class THCAssetsPickerController final : public platform::NavigationController
{
    Q_OBJECT

public:
    THCAssetsPickerController();

    qint64 maximalSelectedNum = 0;
    bool showAllAssetsAtFirst = false;
    qint64 portraitOrientationAssetsCount = 0;
    qint64 landscapeOrientationAssetsCount = 0;
    // Smart-album kinds the album list shows, in order; filled at load when empty.
    QList<int> assetCollectionSubtypes;
    // The composers' way: with no photo to offer (access refused, or none in
    // the library) an alert with this message says why, over the empty page;
    // none when it is empty.
    QString alertWithoutPhotos;

    void setDelegate(THCAssetsPickerControllerDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] THCAssetsPickerControllerDelegate *delegate() const { return m_delegate.get(); }

    // The grid's and the preview's OK, and every cancel item.
    void finishPicking(const QList<platform::PhotoAsset> &assets);
    void cancelPicking();

protected:
    void viewDidLoad() override;

private:
    void initAssetCollectionSubtypes();
    void configAssetsPickerControllerUI();

    platform::WeakDelegate<THCAssetsPickerControllerDelegate> m_delegate;
};
