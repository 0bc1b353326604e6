#include "ui/THCPhotoAlbumController.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "ui/AssetPickerLook.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCAssetsViewController.h"
#include "ui/THCPhotoAlbumCell.h"

const QString THCPhotoAlbumController::kTitle = QStringLiteral("相册");

THCPhotoAlbumController::THCPhotoAlbumController(THCAssetsPickerController *picker)
    : m_picker(picker)
{
}

void THCPhotoAlbumController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    setTitle(kTitle);
    QPointer<THCAssetsPickerController> picker = m_picker;
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(AssetPickerLook::kCancelTitle, [picker] {
        if (picker)
            picker->cancelPicking();
    }));
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setGeometry(rect());
    m_tableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
    m_tableView->registerCellFactory(THCPhotoAlbumCell::kIdentifier, [] { return new THCPhotoAlbumCell; });
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->show();
    loadAssetCollection();
}

void THCPhotoAlbumController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    if (m_tableView)
        m_tableView->setGeometry(rect());
    // Rows start under the bar.
    if (m_tableView)
        m_tableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
}

void THCPhotoAlbumController::loadAssetCollection()
{
    m_dataSource.clear();
    auto &library = platform::PhotoLibrary::shared();
    const platform::PhotoLibrary::FetchOptions imagesNewestFirst{false, platform::PhotoAsset::MediaType::Image};
    const auto subtypes = m_picker ? m_picker->assetCollectionSubtypes : QList<int>{};
    for (const int subtype : subtypes) {
        for (const auto &album : library.fetchSmartAlbums(subtype)) {
            if (!library.fetchAssets(album, imagesNewestFirst).isEmpty())
                m_dataSource.append(album);
        }
    }
    for (const auto &album : library.fetchTopLevelUserCollections()) {
        if (!library.fetchAssets(album, imagesNewestFirst).isEmpty())
            m_dataSource.append(album);
    }
    m_tableView->reloadData();
    if (m_picker && m_picker->showAllAssetsAtFirst) {
        m_picker->showAllAssetsAtFirst = false;
        if (!m_dataSource.isEmpty())
            openAlbum(0, false);
    }
}

void THCPhotoAlbumController::openAlbum(int row, bool animated)
{
    if (row < 0 || row >= m_dataSource.size() || !navigationController())
        return;
    auto *grid = new THCAssetsViewController(m_dataSource.at(row), m_picker);
    navigationController()->pushViewController(grid, animated);
}

int THCPhotoAlbumController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *THCPhotoAlbumController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                        const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<THCPhotoAlbumCell *>(tableView->dequeueReusableCell(THCPhotoAlbumCell::kIdentifier));
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
    cell->setAlbum(m_dataSource.at(indexPath.row));
    return cell;
}

qreal THCPhotoAlbumController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return THCPhotoAlbumCell::kHeight;
}

void THCPhotoAlbumController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                      const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    openAlbum(indexPath.row, true);
}
