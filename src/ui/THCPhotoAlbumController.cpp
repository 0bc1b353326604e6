/*
 * Builds the picker's album table and fills it when the view loads. loadAssetCollection gathers
 * the albums into m_dataSource, which the table callbacks then read by row, and openAlbum pushes
 * the asset grid for a row, either after a tap or at once when the picker asks for it. The picker
 * is held weakly, so it is checked before its members are used.
 */
#include "ui/THCPhotoAlbumController.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "ui/AssetPickerLook.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCAssetsViewController.h"
#include "ui/THCPhotoAlbumCell.h"

#include <QLabel>

const QString THCPhotoAlbumController::kTitle = QStringLiteral("相册");
const QString THCPhotoAlbumController::kNoPhotos = QStringLiteral("相册中还没有照片");

THCPhotoAlbumController::THCPhotoAlbumController(THCAssetsPickerController *picker)
    : m_picker(picker)
{
}

void THCPhotoAlbumController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    setTitle(kTitle);
    // The button holds a weak pointer, so a tap after the picker has been destroyed does nothing.
    QPointer<THCAssetsPickerController> picker = m_picker;
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(AssetPickerLook::kCancelTitle, [picker] {
        if (picker)
            picker->cancelPicking();
    }));
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setGeometry(rect());
    m_tableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
    // cellForRowAtIndexPath uses the dequeued cell without a null check, so the identifier has to
    // be registered before the table asks for rows.
    m_tableView->registerCellFactory(THCPhotoAlbumCell::kIdentifier, [] { return new THCPhotoAlbumCell; });
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->show();
    m_emptyLabel = new QLabel(kNoPhotos, this);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_emptyLabel->font();
    font.setPixelSize(15);
    m_emptyLabel->setFont(font);
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(153, 153, 153));
    m_emptyLabel->setPalette(palette);
    placeEmptyLabel();
    // Comes last because it uses the table and the label without checking them.
    loadAssetCollection();
}

// Under the camera roll's row, which stays listed.
void THCPhotoAlbumController::placeEmptyLabel()
{
    // With a top guide of 64 the label starts at 64 + 80 + 24 = 168, which is 24 pixels below the
    // first row.
    if (m_emptyLabel)
        m_emptyLabel->setGeometry(0, topLayoutGuide() + int(THCPhotoAlbumCell::kHeight) + 24, width(), 22);
}

void THCPhotoAlbumController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    // A resize may come before viewDidLoad has created the table.
    if (m_tableView)
        m_tableView->setGeometry(rect());
    // Rows start under the bar.
    if (m_tableView)
        m_tableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
    placeEmptyLabel();
}

void THCPhotoAlbumController::loadAssetCollection()
{
    m_dataSource.clear();
    auto &library = platform::PhotoLibrary::shared();
    // Just emptiness is tested with these options, so the order has no effect on the list. The
    // media type has: an album that holds nothing but videos counts as empty.
    const platform::PhotoLibrary::FetchOptions imagesNewestFirst{false, platform::PhotoAsset::MediaType::Image};
    // Without a picker no smart albums are listed, just the user's own collections.
    const auto subtypes = m_picker ? m_picker->assetCollectionSubtypes : QList<int>{};
    bool hasPhotos = false;
    for (const int subtype : subtypes) {
        for (const auto &album : library.fetchSmartAlbums(subtype)) {
            const bool filled = !library.fetchAssets(album, imagesNewestFirst).isEmpty();
            // Kept apart from the list's own emptiness, because an empty camera roll adds a row
            // but no picture.
            hasPhotos = hasPhotos || filled;
            // The camera roll is listed empty too: an empty library is not a blank page.
            if (filled || subtype == platform::PhotoAssetCollection::SmartAlbumUserLibrary)
                m_dataSource.append(album);
        }
    }
    for (const auto &album : library.fetchTopLevelUserCollections()) {
        if (!library.fetchAssets(album, imagesNewestFirst).isEmpty()) {
            hasPhotos = true;
            m_dataSource.append(album);
        }
    }
    m_tableView->reloadData();
    m_emptyLabel->setVisible(!hasPhotos);
    if (m_picker && m_picker->showAllAssetsAtFirst) {
        // Cleared even when nothing is opened, so the jump is tried once per request.
        m_picker->showAllAssetsAtFirst = false;
        if (hasPhotos && !m_dataSource.isEmpty())
            openAlbum(0, false);
    }
}

void THCPhotoAlbumController::openAlbum(int row, bool animated)
{
    // Ignores a row outside the list, and a call made while the controller is in no navigation
    // stack.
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
    // at() needs a valid row, so the table must be reloaded whenever m_dataSource changes.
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
