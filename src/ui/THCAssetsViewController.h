/*
 * Declares the album grid, which is data source and delegate of its collection view and listens
 * both to its cells and to the preview it opens. The selection list is created with the grid and
 * handed by shared pointer to each preview, so both edit one list. Layout is redone on resize and
 * when the layout guides change.
 */
#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"
#include "ui/AssetPickerLook.h"
#include "ui/THCAssetsCell.h"
#include "ui/THCAssetsPreviewController.h"

#include <QPointer>

class QPushButton;
class THCAssetsPickerController;

// The grid of one album with a check box on every thumbnail, the count on
// the OK button and the limit of the picker. Its selection is shared with
// every preview opened from it.
class THCAssetsViewController final : public platform::ViewController,
                                      public platform::CollectionViewDataSource,
                                      public platform::CollectionViewDelegate,
                                      public THCAssetsCellDelegate,
                                      public THCAssetsPreviewControllerDelegate
{
    Q_OBJECT

public:
    // Used between columns and rows and above and below the grid, but not at its left and right
    // edges.
    static constexpr int kSpacing = 3;

    THCAssetsViewController(const platform::PhotoAssetCollection &album, THCAssetsPickerController *picker);

    [[nodiscard]] platform::PhotoAssetCollection album() const { return m_album; }
    [[nodiscard]] QList<platform::PhotoAsset> dataSource() const { return m_dataSource; }
    // A copy in the order of selection; changing it does not affect the grid.
    [[nodiscard]] QList<platform::PhotoAsset> selectedAssets() const { return *m_selectedSet; }
    [[nodiscard]] platform::CollectionView *collectionView() const { return m_collectionView; }
    [[nodiscard]] QPushButton *okButton() const { return m_toolbar.okButton; }
    // Depends on the device orientation at the time of the call.
    [[nodiscard]] int columns() const;
    // Whole-pixel side of a square cell, derived from the screen width and columns().
    [[nodiscard]] int itemSide() const;
    // index is a position in dataSource(); nothing happens without a navigation controller.
    void openPreview(int index);

    int numberOfItemsInSection(platform::CollectionView *, int) override;
    platform::CollectionViewCell *cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                         const platform::IndexPath &indexPath) override;
    QSizeF sizeForItemAtIndexPath(platform::CollectionView *, const platform::IndexPath &) override;
    void didSelectItemAtIndexPath(platform::CollectionView *collectionView, const platform::IndexPath &indexPath) override;
    void assetsCell(THCAssetsCell *cell, bool selected, const platform::PhotoAsset &asset) override;
    void assetsCellImageTap(THCAssetsCell *cell, const platform::PhotoAsset &asset) override;
    void assetsPreviewController(THCAssetsPreviewController *preview, bool selected, int index) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    // The top guide sets the content inset, so a change of it needs a new layout.
    void viewLayoutGuidesChanged() override { layoutGrid(); }

private:
    void loadAssetsWithPhotoLibrary();
    void setSelectedNum();
    void layoutGrid();

    platform::PhotoAssetCollection m_album;
    // Turns null if the picker is destroyed; the limit then counts as 0 and OK does nothing.
    QPointer<THCAssetsPickerController> m_picker;
    QList<platform::PhotoAsset> m_dataSource;
    // Never null, so it is dereferenced without a check.
    THCAssetSelection m_selectedSet = std::make_shared<QList<platform::PhotoAsset>>();
    // Raised by a load and lowered by the first layout pass that can scroll to the last item.
    bool m_needScrollToBottom = false;
    platform::CollectionView *m_collectionView = nullptr;
    AssetPickerLook::Toolbar m_toolbar;
};
