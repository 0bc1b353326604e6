/*
 * Declares a scrolling grid that asks others for its content. The data source supplies counts,
 * cells and section headers; the delegate supplies sizes and hears of selection and display;
 * CollectionViewFlowLayout holds the sizes and spacing that apply where the delegate names none.
 * Factories are registered by identifier first, so that a source answering cellForItemAtIndexPath
 * can take its cell from dequeueReusableCell. The grid keeps section geometry, cells, headers and
 * selected paths as separate state, which has to agree whenever the items change.
 */
#pragma once

#include "platform/ui/CellReuse.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WeakDelegate.h"

#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <map>
#include <vector>

namespace platform {

// Pointers to these two are enough for the interfaces below, so a source or delegate that calls
// into a cell must include the cell's own header.
class CollectionView;
class CollectionViewCell;

class CollectionViewDataSource
{
public:
    // Virtual, so that deleting an implementation through this interface runs the implementation's
    // own destructor.
    virtual ~CollectionViewDataSource() = default;
    // One section by default: a source with a flat list need only give the item count and the
    // cells.
    virtual int numberOfSectionsInCollectionView(CollectionView *collectionView) { return 1; }
    // Zero items by default, so a source that overrides nothing describes one empty section.
    virtual int numberOfItemsInSection(CollectionView *collectionView, int section) { return 0; }
    // Take the cell from dequeueReusableCell(identifier, indexPath).
    virtual CollectionViewCell *cellForItemAtIndexPath(CollectionView *collectionView, const IndexPath &indexPath)
    {
        // The default gives no cell, so a source that reports any items has to override this as
        // well.
        return nullptr;
    }
    // A section header (owned by the grid once returned).
    virtual QWidget *viewForHeaderInSection(CollectionView *collectionView, int section) { return nullptr; }
};

// Sizes below zero mean "the layout's default".
class CollectionViewDelegate : public ScrollViewDelegate
{
public:
    virtual QSizeF sizeForItemAtIndexPath(CollectionView *collectionView, const IndexPath &indexPath)
    {
        // Minus one rather than zero, because zero is not below zero and would count as a size the
        // delegate really chose.
        return {-1, -1};
    }
    virtual QSizeF referenceSizeForHeaderInSection(CollectionView *collectionView, int section)
    {
        return {-1, -1};
    }
    // The notifications have empty bodies, so a delegate overrides only those it wants.
    virtual void didSelectItemAtIndexPath(CollectionView *collectionView, const IndexPath &indexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView *collectionView, const IndexPath &indexPath) {}
    virtual void willDisplayCell(CollectionView *collectionView, CollectionViewCell *cell, const IndexPath &indexPath) {}
};

// How a grid places its items: in lines across the scroll direction, with
// fixed spacing and section insets (a flow layout).
struct CollectionViewFlowLayout
{
    enum class ScrollDirection { Vertical, Horizontal };

    QSizeF itemSize{50, 50};
    qreal minimumLineSpacing = 10;
    qreal minimumInteritemSpacing = 10;
    // Default margins are zero, so sections start without any inset.
    QMarginsF sectionInset;
    // Zero by default: a header gets an area only when a size is set here or returned by the
    // delegate.
    QSizeF headerReferenceSize{0, 0};
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
};

// A grid of items in sections, on the same principles as TableView: only
// the items in view have cells, which are reused by identifier.
class CollectionView : public ScrollView
{
    Q_OBJECT

public:
    using CellFactory = std::function<CollectionViewCell *()>;

    // Without arguments the grid scrolls vertically with 50 by 50 items and minimum spacings of
    // 10.
    explicit CollectionView(const CollectionViewFlowLayout &layout = {}, QWidget *parent = nullptr);
    ~CollectionView() override;

    // Returns a copy. Changing it leaves the grid alone until it is handed back through
    // setCollectionViewLayout().
    [[nodiscard]] CollectionViewFlowLayout collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(const CollectionViewFlowLayout &layout);

    void setDataSource(CollectionViewDataSource *dataSource);
    [[nodiscard]] CollectionViewDataSource *dataSource() const;
    void setDelegate(CollectionViewDelegate *delegate);
    [[nodiscard]] CollectionViewDelegate *delegate() const;
    void setBackgroundColor(const QColor &color);
    // Only the flag changes here; paths already in m_selected stay there.
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    void registerCellFactory(const QString &identifier, CellFactory factory);
    // Never null: without a registered factory a plain cell is made.
    [[nodiscard]] CollectionViewCell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath);

    void reloadData();
    void reloadItemsAtIndexPaths(const QList<IndexPath> &paths);

    // Counts the stored sections and does not ask the data source, so a source that has changed
    // shows here only once m_sections is rebuilt.
    [[nodiscard]] int numberOfSections() const { return int(m_sections.size()); }
    [[nodiscard]] int numberOfItemsInSection(int section) const;
    [[nodiscard]] CollectionViewCell *cellForItemAtIndexPath(const IndexPath &indexPath) const;
    [[nodiscard]] QList<CollectionViewCell *> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleItems() const;
    [[nodiscard]] IndexPath indexPathForItemAtPoint(const QPointF &contentPoint) const;
    [[nodiscard]] IndexPath indexPathForCell(const CollectionViewCell *cell) const;
    [[nodiscard]] QRectF frameForItemAtIndexPath(const IndexPath &indexPath) const;
    [[nodiscard]] int cellCount() const;

    void scrollToItemAtIndexPath(const IndexPath &indexPath, bool animated);
    void selectItemAtIndexPath(const IndexPath &indexPath, bool animated);
    void deselectItemAtIndexPath(const IndexPath &indexPath, bool animated);
    [[nodiscard]] QList<IndexPath> indexPathsForSelectedItems() const;

protected:
    void layoutContent() override;
    void contentTapped(const QPointF &contentPosition) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct SectionLayout
    {
        QRectF header;
        std::vector<QRectF> frames; // content coordinates
        QRectF bounds;
    };

    void computeLayout();
    void enqueue(CollectionViewCell *cell);
    [[nodiscard]] bool validPath(const IndexPath &indexPath) const;
    [[nodiscard]] bool vertical() const;

    CollectionViewFlowLayout m_layout;
    WeakDelegate<CollectionViewDataSource> m_dataSource;
    WeakDelegate<CollectionViewDelegate> m_delegate;
    QColor m_backgroundColor{Qt::transparent};
    bool m_allowsSelection = true;
    bool m_inLayout = false;

    std::vector<SectionLayout> m_sections;
    CellReuse<CollectionViewCell> m_cells;
    QHash<QString, CellFactory> m_factories;
    // Keyed by an int and held through QPointer, so a header widget deleted elsewhere reads as
    // null instead of dangling. Check the pointer before use.
    std::map<int, QPointer<QWidget>> m_headers;
    // A QList neither sorts nor drops duplicates by itself, so code that relies on either has to
    // see to it when adding a path.
    QList<IndexPath> m_selected;
};

} // namespace platform
