/*
 * Declares a view controller that is its own table data source and delegate, so the table calls
 * back into it for counts, cells, heights and taps. Layout changes move the views but do not fetch
 * the albums again.
 */
#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class QLabel;
class THCAssetsPickerController;

// The picker's album list: the chosen smart albums, then the user's albums,
// each only when it holds a picture; the camera roll always, with a line
// saying so when the library holds no picture at all.
class THCPhotoAlbumController final : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static const QString kTitle; // "相册"
    static const QString kNoPhotos;

    explicit THCPhotoAlbumController(THCAssetsPickerController *picker);

    // Returns a copy, so changes the caller makes to it do not reach the table.
    [[nodiscard]] QList<platform::PhotoAssetCollection> dataSource() const { return m_dataSource; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QLabel *emptyLabel() const { return m_emptyLabel; }
    // The row counts over the combined list, smart albums before user albums; a row out of range
    // is ignored.
    void openAlbum(int row, bool animated);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    // May run before the view is loaded: the table is checked here and the label inside
    // placeEmptyLabel.
    void viewLayoutGuidesChanged() override
    {
        if (m_tableView)
            m_tableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
        placeEmptyLabel();
    }

private:
    void loadAssetCollection();
    void placeEmptyLabel();

    // Turns null when the picker is destroyed, so check it before use.
    QPointer<THCAssetsPickerController> m_picker;
    QList<platform::PhotoAssetCollection> m_dataSource;
    // Null until viewDidLoad, as is the label below.
    platform::TableView *m_tableView = nullptr;
    QLabel *m_emptyLabel = nullptr;
};
