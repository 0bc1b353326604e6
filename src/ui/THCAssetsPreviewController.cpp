/*
 * Pages horizontally through a list of assets and lets the user toggle each one in a selection
 * shared with the opener. The current page is not stored: currentIndex() derives it from the
 * scroll offset, and the title, the toggle and OK all work from that. A toggle changes the shared
 * list first, then tells the delegate, then refreshes the OK title. A single tap on a page hides
 * or shows the navigation bar and toolbar together.
 */
#include "ui/THCAssetsPreviewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCAssetsPreviewCell.h"
#include "ui/UIScreenBounds.h"

#include <QIcon>
#include <QPropertyAnimation>
#include <QPushButton>

#include <cmath>

THCAssetsPreviewController::THCAssetsPreviewController(const QList<platform::PhotoAsset> &assetArray,
                                                       int selectedIndex, THCAssetSelection selectedSet,
                                                       THCAssetsPickerController *picker)
    : m_assetArray(assetArray)
    , m_selectedIndex(selectedIndex)
    , m_selectedSet(std::move(selectedSet))
    , m_picker(picker)
{
    // Later code dereferences the selection unchecked, so a null one is replaced by an empty
    // private list.
    if (!m_selectedSet)
        m_selectedSet = std::make_shared<QList<platform::PhotoAsset>>();
}

void THCAssetsPreviewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    m_selectButton = new QPushButton;
    m_selectButton->setObjectName(QStringLiteral("previewSelect"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(AssetPickerLook::kUncheckImage)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(AssetPickerLook::kCheckImage)), QIcon::Normal, QIcon::On);
    m_selectButton->setIcon(icon);
    m_selectButton->setIconSize(QSize(22, 22));
    m_selectButton->setCheckable(true);
    m_selectButton->setFlat(true);
    m_selectButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_selectButton->resize(25, 44);
    // The toggle decides the state itself.
    connect(m_selectButton, &QPushButton::clicked, this, [this] {
        // Qt has already flipped a checkable button when clicked arrives. Flipping it back keeps a
        // refused tap, such as one at the limit, from leaving a wrong check mark.
        m_selectButton->setChecked(!m_selectButton->isChecked());
        selectedButtonAction();
    });
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(m_selectButton));
    // The pager does not exist yet, so this title comes from m_selectedIndex.
    updateTitle();


    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::CollectionViewFlowLayout::ScrollDirection::Horizontal;
    layout.itemSize = UIScreenBounds::size();
    // Each item has kGap on both sides, so the pitch between items is the screen width plus 2 *
    // kGap, the same as the width of the pager. Paging by whole widths therefore lands squarely on
    // an item.
    layout.minimumLineSpacing = 2 * kGap;
    layout.minimumInteritemSpacing = 2 * kGap;
    layout.sectionInset = QMarginsF(kGap, 0, kGap, 0);
    m_collectionView = new platform::CollectionView(layout, this);
    m_collectionView->setPagingEnabled(true);
    m_collectionView->setShowsVerticalScrollIndicator(false);
    m_collectionView->setAlwaysBounceVertical(false);
    m_collectionView->setBackgroundColor(Qt::black);
    m_collectionView->registerCellFactory(THCAssetsPreviewCell::kIdentifier, [] { return new THCAssetsPreviewCell; });
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    // Must come before the offset is set below, which multiplies by the pager's width.
    layoutPager();
    m_collectionView->show();
    m_collectionView->reloadData();
    // Opens at the chosen asset: on a 375-wide screen the pager is 389 wide, so index 3 starts at
    // offset 1167.
    m_collectionView->setContentOffset(QPointF(m_selectedIndex * m_collectionView->width(), 0));

    m_toolbar = AssetPickerLook::toolbar(this, QStringLiteral("照片预览"));
    m_toolbar.okButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgb(255,59,54); color: white; border: none; border-radius: 5px; }"));
    connect(m_toolbar.okButton, &QPushButton::clicked, this, [this] { okButtonAction(); });
    setSelectedNum();
}

// Places the pager kGap beyond both screen edges, which hides the gaps while a page is at rest. At
// width 375 it spans -7 to 382, and the item inset of 7 starts at screen x 0.
void THCAssetsPreviewController::layoutPager()
{
    if (!m_collectionView)
        return;
    const QSize screen = UIScreenBounds::size();
    m_collectionView->setGeometry(-kGap, 0, screen.width() + 2 * kGap, screen.height());
    // This is a copy, so a changed item size takes effect only through setCollectionViewLayout().
    // It is set only when the size differs and is not empty.
    auto layout = m_collectionView->collectionViewLayout();
    if (layout.itemSize != QSizeF(size()) && !size().isEmpty()) {
        layout.itemSize = size();
        m_collectionView->setCollectionViewLayout(layout);
    }
}

void THCAssetsPreviewController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    layoutPager();
    if (m_toolbar.view) {
        // Uses the same two resting places as setBarsHidden(), so a resize keeps a hidden toolbar
        // just below the bottom edge.
        m_toolbar.view->move(0, m_barsHidden ? height() + 1 : height() - AssetPickerLook::kToolbarHeight);
        m_toolbar.view->raise();
    }
}

int THCAssetsPreviewController::currentIndex() const
{
    // Without a usable width there is nothing to divide by, so the opening index stands in.
    if (!m_collectionView || m_collectionView->width() <= 0)
        return m_selectedIndex;
    // The division truncates: with width 389, offset 778 gives 2 and offset 700 gives 1. The
    // absolute value turns a small pull before the first page into index 0.
    return int(std::abs(m_collectionView->contentOffset().x()) / m_collectionView->width());
}

void THCAssetsPreviewController::updateTitle()
{
    // Before the pager exists the opening index is shown; afterwards the index follows the scroll
    // position. The title counts from 1, so index 2 of 10 reads "3/10".
    const int index = isViewLoaded() && m_collectionView ? currentIndex() : m_selectedIndex;
    setTitle(QStringLiteral("%1/%2").arg(index + 1).arg(m_assetArray.size()));
    if (m_selectButton)
        m_selectButton->setChecked(index >= 0 && index < m_assetArray.size()
                                   && m_selectedSet->contains(m_assetArray.at(index)));
}

int THCAssetsPreviewController::numberOfItemsInSection(platform::CollectionView *, int)
{
    return int(m_assetArray.size());
}

platform::CollectionViewCell *THCAssetsPreviewController::cellForItemAtIndexPath(
    platform::CollectionView *collectionView, const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<THCAssetsPreviewCell *>(
        collectionView->dequeueReusableCell(THCAssetsPreviewCell::kIdentifier, indexPath));
    // Pages take the controller's size directly, without waiting for a layout pass of the cell.
    cell->resize(size());
    cell->page()->resize(size());
    cell->page()->setActionDelgate(this);
    cell->page()->setIndex(indexPath.item());
    cell->page()->setAsset(m_assetArray.at(indexPath.item()));
    return cell;
}

void THCAssetsPreviewController::scrollViewDidEndDecelerating(platform::ScrollView *)
{
    // The title and toggle are refreshed when a swipe comes to rest, not during it.
    updateTitle();
}

// Toggles the asset on the current page in the shared selection.
void THCAssetsPreviewController::selectedButtonAction()
{
    const int index = currentIndex();
    // The title may still describe the page before a swipe, so it is brought in line with the
    // index used here.
    updateTitle();
    if (index < 0 || index >= m_assetArray.size()) {
        setSelectedNum();
        return;
    }
    const auto &asset = m_assetArray.at(index);
    // Removal is tested before the limit, so an asset can still be deselected when the selection
    // is full.
    if (m_selectedSet->contains(asset)) {
        m_selectedSet->removeAll(asset);
        m_selectButton->setChecked(false);
    } else if (m_selectedSet->size() >= (m_picker ? m_picker->maximalSelectedNum : 0)) {
        // With a limit of 9, a tenth asset ends here, leaving selection and delegate untouched. A
        // limit of 0, or a picker that is gone, refuses every addition.
        AssetPickerLook::showLimitAlert(m_picker ? m_picker->maximalSelectedNum : 0);
        return;
    } else {
        m_selectedSet->append(asset);
        m_selectButton->setChecked(true);
    }
    // The check mark already holds the new state here, and the index refers to m_assetArray.
    if (auto *delegate = m_delegate.get())
        delegate->assetsPreviewController(this, m_selectButton->isChecked(), index);
    setSelectedNum();
}

void THCAssetsPreviewController::okButtonAction()
{
    if (!m_picker)
        return;
    // Works on a copy, so the fallback below does not add the current asset to the grid's
    // selection.
    QList<platform::PhotoAsset> assets = *m_selectedSet;
    // OK with nothing selected picks the asset on screen.
    if (assets.isEmpty()) {
        const int index = currentIndex();
        if (index >= 0 && index < m_assetArray.size())
            assets.append(m_assetArray.at(index));
    }
    m_picker->finishPicking(assets);
}

void THCAssetsPreviewController::setSelectedNum()
{
    m_toolbar.okButton->setText(AssetPickerLook::okTitle(int(m_selectedSet->size())));
}

void THCAssetsPreviewController::zoomScrollView(THCZoomScrollView *, const QPointF &, bool)
{
    // The navigation bar's real state decides the direction where there is one; m_barsHidden
    // serves only without a navigation controller.
    auto *navigation = navigationController();
    setBarsHidden(navigation ? !navigation->isNavigationBarHidden() : !m_barsHidden);
}

void THCAssetsPreviewController::setBarsHidden(bool hidden)
{
    m_barsHidden = hidden;
    if (auto *navigation = navigationController())
        navigation->setNavigationBarHidden(hidden, true);
    auto *slide = new QPropertyAnimation(m_toolbar.view, "pos", this);
    slide->setDuration(300);
    // Hidden rests one pixel below the view, shown rests flush with its bottom. The animation
    // deletes itself when it ends.
    slide->setEndValue(QPoint(0, hidden ? height() + 1 : height() - AssetPickerLook::kToolbarHeight));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void THCAssetsPreviewController::viewWillDisappear(bool animated)
{
    platform::ViewController::viewWillDisappear(animated);
    // The navigation bar belongs to the navigation controller and outlives this page, so it is
    // brought back for the page that follows.
    if (m_barsHidden)
        setBarsHidden(false);
}
