/*
 * Declares the full-screen preview and the delegate that hears of its toggles. The preview acts as
 * data source and delegate of its own pager and as tap delegate of each page. It holds its own
 * asset list but shares the selection list with the caller, so edits are visible there at once;
 * the delegate call serves to refresh the caller's display.
 */
#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"
#include "ui/AssetPickerLook.h"
#include "ui/THCZoomScrollView.h"

#include <QPointer>

class QPushButton;
class THCAssetsPickerController;
class THCAssetsPreviewController;

class THCAssetsPreviewControllerDelegate
{
public:
    virtual ~THCAssetsPreviewControllerDelegate() = default;
    // Sent after the shared selection has changed; selected is the new state and index a position
    // in the list given to the preview. A toggle refused by the limit sends nothing.
    virtual void assetsPreviewController(THCAssetsPreviewController *preview, bool selected, int index) {}
};

// The grid's assets one screen at a time, with a select toggle in the bar
// and OK; it edits the grid's own selection.
class THCAssetsPreviewController final : public platform::ViewController,
                                         public platform::CollectionViewDataSource,
                                         public platform::CollectionViewDelegate,
                                         public THCZoomScrollViewDelegate
{
    Q_OBJECT

public:
    // Half the space between two neighbouring pages, which lie 14 apart.
    static constexpr int kGap = 7;

    // A null selectedSet is allowed and replaced by an empty list; otherwise the list is edited in
    // place.
    THCAssetsPreviewController(const QList<platform::PhotoAsset> &assetArray, int selectedIndex,
                               THCAssetSelection selectedSet, THCAssetsPickerController *picker);

    void setDelegate(THCAssetsPreviewControllerDelegate *delegate) { m_delegate.set(delegate); }
    // Truncated from the scroll offset, so during a swipe it can name the page being left.
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] QPushButton *selectButton() const { return m_selectButton; }
    [[nodiscard]] QPushButton *okButton() const { return m_toolbar.okButton; }
    [[nodiscard]] QWidget *toolbar() const { return m_toolbar.view; }
    [[nodiscard]] platform::CollectionView *collectionView() const { return m_collectionView; }
    [[nodiscard]] bool barsHidden() const { return m_barsHidden; }

    void selectedButtonAction();
    // Finishes the picker with the selection, or with the current asset if that is empty.
    void okButtonAction();

    int numberOfItemsInSection(platform::CollectionView *, int) override;
    platform::CollectionViewCell *cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                         const platform::IndexPath &indexPath) override;
    void scrollViewDidEndDecelerating(platform::ScrollView *scrollView) override;
    void zoomScrollView(THCZoomScrollView *page, const QPointF &singleTap, bool isInImageView) override;

    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::Portrait;
    }

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateTitle();
    void setSelectedNum();
    void setBarsHidden(bool hidden);
    void layoutPager();

    QList<platform::PhotoAsset> m_assetArray;
    // Opening page only; it is not updated while paging.
    int m_selectedIndex = 0;
    THCAssetSelection m_selectedSet;
    // Turns null if the picker is destroyed; OK then does nothing and no asset can be added.
    QPointer<THCAssetsPickerController> m_picker;
    platform::WeakDelegate<THCAssetsPreviewControllerDelegate> m_delegate;
    platform::CollectionView *m_collectionView = nullptr;
    QPushButton *m_selectButton = nullptr;
    AssetPickerLook::Toolbar m_toolbar;
    bool m_barsHidden = false;
};
