/*
 * Shows one album's assets as a square-celled grid and keeps the ordered list of chosen ones. Taps
 * on a check box arrive in assetsCell(), which edits the list within the picker's limit, while
 * taps on a picture open a preview that edits the same list. The preview reports its changes back
 * so that the visible cell and the OK button can follow. layoutGrid() is the single place that
 * sizes the grid and toolbar, and it also performs the one-time scroll to the newest position at
 * the end.
 */
#include "ui/THCAssetsViewController.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/DeviceOrientation.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/UIScreenBounds.h"

#include <QPushButton>

THCAssetsViewController::THCAssetsViewController(const platform::PhotoAssetCollection &album,
                                                 THCAssetsPickerController *picker)
    : m_album(album)
    , m_picker(picker)
{
}

void THCAssetsViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    // Zero means unset: the defaults are written back to the picker, so they also hold for albums
    // opened later.
    if (m_picker) {
        if (m_picker->portraitOrientationAssetsCount == 0)
            m_picker->portraitOrientationAssetsCount = 4;
        if (m_picker->landscapeOrientationAssetsCount == 0)
            m_picker->landscapeOrientationAssetsCount = 7;
    }
    setTitle(m_album.localizedTitle);
    // The handler captures a guarded pointer to the picker instead of this controller.
    QPointer<THCAssetsPickerController> picker = m_picker;
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(AssetPickerLook::kCancelTitle, [picker] {
        if (picker)
            picker->cancelPicking();
    }));

    platform::CollectionViewFlowLayout layout;
    layout.sectionInset = QMarginsF(0, kSpacing, 0, kSpacing);
    layout.minimumLineSpacing = kSpacing;
    layout.minimumInteritemSpacing = kSpacing;
    m_collectionView = new platform::CollectionView(layout, this);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->registerCellFactory(THCAssetsCell::kIdentifier, [] { return new THCAssetsCell; });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->show();

    m_toolbar = AssetPickerLook::toolbar(this, QStringLiteral("照片选择"));
    connect(m_toolbar.okButton, &QPushButton::clicked, this, [this] {
        if (m_picker)
            m_picker->finishPicking(*m_selectedSet);
    });
    setSelectedNum();
    // Comes last because loading lays out both the grid and the toolbar.
    loadAssetsWithPhotoLibrary();
}

void THCAssetsViewController::loadAssetsWithPhotoLibrary()
{
    m_dataSource = platform::PhotoLibrary::shared().fetchAssets(m_album, {true, std::nullopt});
    // The flag stays up until a layout pass finds items to scroll to. The pass before reloadData()
    // sets the cell size; the one after it does the scroll if the first could not.
    m_needScrollToBottom = true;
    layoutGrid();
    m_collectionView->reloadData();
    layoutGrid();
}

int THCAssetsViewController::columns() const
{
    const bool landscape = platform::DeviceOrientation::isLandscape();
    // Falls back to 4 or 7 when the picker is gone or its count is zero.
    const qint64 portrait = m_picker && m_picker->portraitOrientationAssetsCount ? m_picker->portraitOrientationAssetsCount : 4;
    const qint64 wide = m_picker && m_picker->landscapeOrientationAssetsCount ? m_picker->landscapeOrientationAssetsCount : 7;
    return int(landscape ? wide : portrait);
}

int THCAssetsViewController::itemSide() const
{
    // A count below 1 is raised to 1, which keeps the division valid.
    const int n = std::max(1, columns());
    // n columns have n - 1 gaps: on a 375-wide screen with 4 columns, (375 - 9) / 4 gives 91.
    // Rounding down keeps the row within the width.
    return (UIScreenBounds::width() - kSpacing * (n - 1)) / n;
}

void THCAssetsViewController::layoutGrid()
{
    if (!m_collectionView)
        return;
    m_collectionView->setGeometry(0, 0, UIScreenBounds::width(), UIScreenBounds::height() - AssetPickerLook::kToolbarHeight);
    // The grid runs under the bar, its first row starting below it.
    m_collectionView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
    auto layout = m_collectionView->collectionViewLayout();
    const QSizeF item(itemSide(), itemSide());
    // The layout is a copy, put back only when the item size really changed.
    if (layout.itemSize != item) {
        layout.itemSize = item;
        m_collectionView->setCollectionViewLayout(layout);
    }
    // Jumps to the last asset once per load; clearing the flag keeps later resizes from moving the
    // user's scroll position.
    if (m_needScrollToBottom && !m_dataSource.isEmpty() && m_collectionView->numberOfItemsInSection(0) > 0) {
        m_collectionView->scrollToItemAtIndexPath(platform::IndexPath::forItem(int(m_dataSource.size()) - 1, 0), false);
        m_needScrollToBottom = false;
    }
    m_toolbar.view->setGeometry(0, UIScreenBounds::height() - AssetPickerLook::kToolbarHeight, UIScreenBounds::width(),
                                AssetPickerLook::kToolbarHeight);
    m_toolbar.view->raise();
}

void THCAssetsViewController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    layoutGrid();
}

int THCAssetsViewController::numberOfItemsInSection(platform::CollectionView *, int)
{
    return int(m_dataSource.size());
}

platform::CollectionViewCell *THCAssetsViewController::cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                                              const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<THCAssetsCell *>(collectionView->dequeueReusableCell(THCAssetsCell::kIdentifier, indexPath));
    const auto &asset = m_dataSource.at(indexPath.item());
    cell->setDelegate(this);
    // Cells are reused, so the check mark is set from the selection each time, never left from the
    // previous asset.
    cell->checkButton()->setChecked(m_selectedSet->contains(asset));
    cell->resize(itemSide(), itemSide());
    cell->setAsset(asset);
    return cell;
}

QSizeF THCAssetsViewController::sizeForItemAtIndexPath(platform::CollectionView *, const platform::IndexPath &)
{
    return QSizeF(itemSide(), itemSide());
}

void THCAssetsViewController::didSelectItemAtIndexPath(platform::CollectionView *collectionView,
                                                       const platform::IndexPath &indexPath)
{
    // The collection view's own selection is not used; the chosen assets live in m_selectedSet.
    collectionView->deselectItemAtIndexPath(indexPath, false);
    if (auto *cell = qobject_cast<THCAssetsCell *>(collectionView->cellForItemAtIndexPath(indexPath)))
        cell->imageTapped();
}

void THCAssetsViewController::assetsCell(THCAssetsCell *cell, bool selected, const platform::PhotoAsset &asset)
{
    // Here selected is the state before the tap, so true means remove. Removal comes before the
    // limit test and so works when the selection is full.
    if (selected) {
        cell->checkButton()->setChecked(false);
        m_selectedSet->removeAll(asset);
    } else if (m_selectedSet->size() >= (m_picker ? m_picker->maximalSelectedNum : 0)) {
        // With a limit of 9 and 9 chosen, the tap ends here and the check box and count stay as
        // they were.
        AssetPickerLook::showLimitAlert(m_picker ? m_picker->maximalSelectedNum : 0);
        return;
    } else {
        cell->checkButton()->setChecked(true);
        m_selectedSet->append(asset);
    }
    setSelectedNum();
}

void THCAssetsViewController::assetsCellImageTap(THCAssetsCell *cell, const platform::PhotoAsset &)
{
    // A cell that has no valid path is ignored, as its asset's index would be unknown.
    const auto path = m_collectionView->indexPathForCell(cell);
    if (path.isValid())
        openPreview(path.item());
}

void THCAssetsViewController::openPreview(int index)
{
    if (!navigationController())
        return;
    // The preview gets the same selection list, not a copy, and the same asset order, so its
    // indexes match the grid's items.
    auto *preview = new THCAssetsPreviewController(m_dataSource, index, m_selectedSet, m_picker);
    preview->setDelegate(this);
    navigationController()->pushViewController(preview, true);
}

// The preview has already changed the selection; only the display is updated here. If no cell is
// found for the index, cellForItemAtIndexPath() sets its check mark later.
void THCAssetsViewController::assetsPreviewController(THCAssetsPreviewController *, bool selected, int index)
{
    if (auto *cell = qobject_cast<THCAssetsCell *>(
            m_collectionView->cellForItemAtIndexPath(platform::IndexPath::forItem(index, 0))))
        cell->checkButton()->setChecked(selected);
    setSelectedNum();
}

void THCAssetsViewController::setSelectedNum()
{
    AssetPickerLook::applyGridCount(m_toolbar.okButton, int(m_selectedSet->size()));
}
