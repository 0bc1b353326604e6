/*
 * Arranges items in lines, section by section, and keeps cells only for those that meet the
 * visible band. reloadData() drops cells, headers and selection, has computeLayout() turn the data
 * source's counts and sizes into frames in m_sections, and calls layoutContent(). That one returns
 * cells out of view to the reuse pool and asks the data source for the missing ones. Hit testing
 * and scrolling to an item read the same frames, in content coordinates, so they find nothing
 * before the first reload.
 */
#include "platform/ui/CollectionView.h"

#include "platform/foundation/Check.h"
#include "platform/ui/CollectionViewCell.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

// Axis helpers: "cross" runs along a line of items, "main" along the scroll.
QRectF orient(bool vertical, qreal cross, qreal main, qreal crossSize, qreal mainSize)
{
    // Cross 10, main 50 and sizes 100 and 44 give a rectangle at (10, 50) of 100 by 44 when
    // vertical, and at (50, 10) of 44 by 100 when horizontal.
    return vertical ? QRectF(cross, main, crossSize, mainSize) : QRectF(main, cross, mainSize, crossSize);
}

} // namespace

CollectionView::CollectionView(const CollectionViewFlowLayout &layout, QWidget *parent)
    : ScrollView(parent)
    , m_layout(layout)
{
    setAlwaysBounceVertical(vertical());
}

CollectionView::~CollectionView()
{
    // Forgets the pointers only and deletes no cell; the cells are child widgets.
    m_cells.clear();
}

bool CollectionView::vertical() const
{
    return m_layout.scrollDirection == CollectionViewFlowLayout::ScrollDirection::Vertical;
}

void CollectionView::setCollectionViewLayout(const CollectionViewFlowLayout &layout)
{
    m_layout = layout;
    setAlwaysBounceVertical(vertical());
    // A full reload, so the selection is lost too.
    reloadData();
}

void CollectionView::setDataSource(CollectionViewDataSource *dataSource)
{
    m_dataSource.set(dataSource);
}

CollectionViewDataSource *CollectionView::dataSource() const
{
    return m_dataSource.get();
}

void CollectionView::setDelegate(CollectionViewDelegate *delegate)
{
    m_delegate.set(delegate);
    // The same object also hears about scrolling.
    setScrollDelegate(delegate);
}

CollectionViewDelegate *CollectionView::delegate() const
{
    return m_delegate.get();
}

void CollectionView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void CollectionView::paintEvent(QPaintEvent *)
{
    if (m_backgroundColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

void CollectionView::registerCellFactory(const QString &identifier, CellFactory factory)
{
    m_factories.insert(identifier, std::move(factory));
}

// Never returns null: a waiting cell comes first, then a new one from the factory, then a plain
// cell with a warning if there is no factory or it made nothing.
CollectionViewCell *CollectionView::dequeueReusableCell(const QString &identifier, const IndexPath &)
{
    if (auto *cell = m_cells.takeWaiting(identifier))
        return cell;
    CollectionViewCell *cell = nullptr;
    if (auto factory = m_factories.value(identifier))
        cell = factory();
    if (!cell) {
        qWarning("CollectionView: no cell registered for \"%s\"", qPrintable(identifier));
        cell = new CollectionViewCell(identifier);
    }
    // enqueue() files the cell under this name, so it must match the one asked for.
    cell->setReuseIdentifier(identifier);
    return cell;
}

// Does not touch the map of visible cells, because callers are often iterating over it; they
// remove the entry themselves. A cell without an identifier is not kept for reuse.
void CollectionView::enqueue(CollectionViewCell *cell)
{
    cell->hide();
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    m_cells.pool[cell->reuseIdentifier()].append(cell);
}

int CollectionView::numberOfItemsInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return int(m_sections[size_t(section)].frames.size());
}

bool CollectionView::validPath(const IndexPath &indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < int(m_sections.size()) && indexPath.row >= 0
        && indexPath.row < int(m_sections[size_t(indexPath.section)].frames.size());
}

// Moves `main` along the scroll axis through header, leading inset, lines and trailing inset of
// each section. It makes frames only; cells are left to layoutContent().
void CollectionView::computeLayout()
{
    m_sections.clear();
    auto *source = dataSource();
    auto *d = delegate();
    const bool v = vertical();
    const QMarginsF inset = m_layout.sectionInset;
    const qreal crossExtent = v ? width() : height();
    const qreal crossStart = v ? inset.left() : inset.top();
    const qreal crossEnd = crossExtent - (v ? inset.right() : inset.bottom());
    // A width of 320 with insets of 10 on both sides leaves 300 for a line.
    const qreal available = qMax(0.0, crossEnd - crossStart);
    qreal main = 0;
    // Without a data source there are no sections, so the loop below, which uses it unchecked,
    // does not run.
    const int sections = source ? qMax(0, source->numberOfSectionsInCollectionView(this)) : 0;
    m_sections.resize(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        auto &layout = m_sections[size_t(s)];
        const qreal sectionStart = main;
        QSizeF header = d ? d->referenceSizeForHeaderInSection(this, s) : QSizeF(-1, -1);
        // A negative width or height from the delegate means "use the layout's own size"; the same
        // goes for items below.
        if (header.width() < 0 || header.height() < 0)
            header = m_layout.headerReferenceSize;
        const qreal headerMain = v ? header.height() : header.width();
        // The header spans the whole cross extent; the section inset starts after it.
        layout.header = orient(v, 0, main, crossExtent, headerMain);
        main += headerMain + (v ? inset.top() : inset.left());

        const int items = qMax(0, source->numberOfItemsInSection(this, s));
        layout.frames.resize(size_t(items));
        std::vector<QSizeF> sizes(static_cast<size_t>(items));
        for (int i = 0; i < items; ++i) {
            QSizeF size = d ? d->sizeForItemAtIndexPath(this, {s, i}) : QSizeF(-1, -1);
            if (size.width() < 0 || size.height() < 0)
                size = m_layout.itemSize;
            sizes[size_t(i)] = size;
        }
        // Fill lines; full lines spread their items over the whole line.
        qreal lastSpacing = m_layout.minimumInteritemSpacing;
        int i = 0;
        while (i < items) {
            int end = i;
            qreal used = 0;
            while (end < items) {
                const qreal cross = v ? sizes[size_t(end)].width() : sizes[size_t(end)].height();
                const qreal next = used + (end > i ? m_layout.minimumInteritemSpacing : 0) + cross;
                // The first item of a line is taken even if it is too wide, so each line moves on
                // by at least one. The small tolerance keeps rounding from pushing out an item
                // that just fits.
                if (end > i && next > available + 0.001)
                    break;
                used = next;
                ++end;
            }
            const int count = end - i;
            qreal itemsCross = 0;
            qreal lineMain = 0;
            for (int k = i; k < end; ++k) {
                itemsCross += v ? sizes[size_t(k)].width() : sizes[size_t(k)].height();
                lineMain = qMax(lineMain, v ? sizes[size_t(k)].height() : sizes[size_t(k)].width());
            }
            const bool lastLine = end == items;
            qreal spacing = m_layout.minimumInteritemSpacing;
            if (count > 1 && !lastLine) {
                // With 300 available, items 90 wide and a minimum spacing of 10, three need 290
                // and a fourth would need 390. The spacing becomes (300 - 270) / 2 = 15, so a line
                // starting at 10 has items at 10, 115 and 220.
                spacing = (available - itemsCross) / (count - 1);
                lastSpacing = spacing;
            } else if (lastLine && count > 1) {
                // The last line takes the spacing of the latest full line, so equal items stay in
                // the same columns. If the section has no such line, this is still the minimum.
                spacing = lastSpacing;
            }
            qreal cross = crossStart;
            for (int k = i; k < end; ++k) {
                const qreal c = v ? sizes[size_t(k)].width() : sizes[size_t(k)].height();
                const qreal m = v ? sizes[size_t(k)].height() : sizes[size_t(k)].width();
                // Smaller items are centred in their line: one 40 high in a line of 60 sits 10
                // lower.
                layout.frames[size_t(k)] = orient(v, cross, main + (lineMain - m) / 2, c, m);
                cross += c + spacing;
            }
            main += lineMain;
            // Line spacing goes between lines only, not after the last.
            if (!lastLine)
                main += m_layout.minimumLineSpacing;
            i = end;
        }
        main += v ? inset.bottom() : inset.right();
        // Covers the section from header to trailing inset, so layoutContent() can skip it whole.
        layout.bounds = orient(v, 0, sectionStart, crossExtent, main - sectionStart);
    }
    // Across the scroll direction the content is exactly as large as the view.
    setContentSize(v ? QSizeF(width(), main) : QSizeF(main, height()));
}

void CollectionView::reloadData()
{
    // The data source or delegate may ask for a reload from inside layoutContent(), which is then
    // walking m_sections. The reload waits for the event loop, and is dropped if the view is
    // destroyed first.
    if (m_inLayout) {
        QTimer::singleShot(0, this, [this] { reloadData(); });
        return;
    }
    setReloading(true);
    for (auto &[path, cell] : m_cells.visible)
        enqueue(cell);
    m_cells.visible.clear();
    // Headers have no reuse pool; they are deleted and requested again.
    for (auto &[section, view] : m_headers) {
        if (view) {
            view->hide();
            view->deleteLater();
        }
    }
    m_headers.clear();
    m_selected.clear();
    computeLayout();
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    // The content may have shrunk: an offset of 1200 with a new maximum of 800 becomes 800. During
    // a drag the offset is left to the finger.
    const QPointF inBounds(qBound(lo.x(), contentOffset().x(), hi.x()), qBound(lo.y(), contentOffset().y(), hi.y()));
    if (inBounds != contentOffset() && !isDragging())
        setContentOffset(inBounds);
    int total = 0;
    for (const auto &section : m_sections)
        total += int(section.frames.size());
    setRefreshFooterShown(total > 0);
    // Needed even when the offset did not change, since no cell is visible at this point.
    layoutContent();
    setReloading(false);
}

// Gives up the cells of these paths, and layoutContent() then finds them missing and asks the data
// source again. Paths off screen are skipped, as they get a cell when they come into view. Frames
// are not computed again, so a changed item size needs reloadData().
void CollectionView::reloadItemsAtIndexPaths(const QList<IndexPath> &paths)
{
    auto *source = dataSource();
    if (!source)
        return;
    for (const auto &path : paths) {
        auto it = m_cells.visible.find(path);
        if (it == m_cells.visible.end())
            continue;
        enqueue(it->second);
        m_cells.visible.erase(it);
    }
    layoutContent();
}

void CollectionView::resizeEvent(QResizeEvent *event)
{
    const QSizeF before = contentSize();
    // Line breaks depend on the view's size, so frames and content size are renewed before the
    // base class handles the resize.
    if (!m_sections.empty())
        computeLayout();
    ScrollView::resizeEvent(event);
    Q_UNUSED(before)
}

void CollectionView::layoutContent()
{
    // Callbacks made below can lead back here, and a nested pass would change the cell map while
    // this one walks it.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const QRectF band(contentOffset(), size());
    std::vector<IndexPath> needed;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const auto &layout = m_sections[size_t(s)];
        if (!layout.bounds.intersects(band) && !layout.header.intersects(band))
            continue;
        for (int i = 0; i < int(layout.frames.size()); ++i) {
            if (layout.frames[size_t(i)].intersects(band))
                needed.push_back({s, i});
        }
    }
    // Cells that left the band are released before new ones are requested, so the data source can
    // reuse them in this same pass.
    for (auto it = m_cells.visible.begin(); it != m_cells.visible.end();) {
        // The search needs sorted input, which `needed` is because it was filled by section and
        // then by row.
        if (!std::binary_search(needed.begin(), needed.end(), it->first)) {
            enqueue(it->second);
            it = m_cells.visible.erase(it);
        } else {
            ++it;
        }
    }
    auto *source = dataSource();
    for (const auto &path : needed) {
        const QRect frame = m_sections[size_t(path.section)].frames[size_t(path.row)].toRect();
        auto found = m_cells.visible.find(path);
        if (found != m_cells.visible.end()) {
            if (found->second->geometry() != frame)
                found->second->setGeometry(frame);
            continue;
        }
        CollectionViewCell *cell = source ? source->cellForItemAtIndexPath(this, path) : nullptr;
        if (!cell) {
            qWarning("CollectionView: no cell for item %d of section %d", path.row, path.section);
            // The identifier is not empty, so this blank cell goes to a pool of its own when it
            // leaves the band.
            cell = new CollectionViewCell(QStringLiteral("platform.blank"));
        }
        // The data source may return a cell that still waits in a pool. Left there, it could be
        // handed out a second time while on screen.
        for (auto &waiting : m_cells.pool)
            waiting.removeAll(cell);
        if (cell->parentWidget() != contentView())
            cell->setParent(contentView());
        cell->setGeometry(frame);
        // Selection belongs to the path, not the cell; a reused cell would otherwise keep the
        // state of its former item.
        cell->setSelected(m_selected.contains(path));
        // Required after enqueue() hid the cell, and also because changing a widget's parent hides
        // it.
        cell->show();
        m_cells.visible.emplace(path, cell);
        // Told after the cell is in the map, so the delegate can already look it up by path.
        if (auto *d = delegate())
            d->willDisplayCell(this, cell, path);
    }
    // Section headers.
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const auto &layout = m_sections[size_t(s)];
        // A header without height or width counts as absent, and the data source is not asked for
        // it.
        const bool inView = !layout.header.isEmpty() && layout.header.intersects(band);
        auto it = m_headers.find(s);
        if (!inView) {
            if (it != m_headers.end()) {
                if (it->second) {
                    it->second->hide();
                    it->second->deleteLater();
                }
                m_headers.erase(it);
            }
            continue;
        }
        if (it == m_headers.end()) {
            QWidget *view = source ? source->viewForHeaderInSection(this, s) : nullptr;
            // Nothing is stored for a null view, so the data source is asked again on the next
            // pass.
            if (!view)
                continue;
            view->setParent(contentView());
            it = m_headers.emplace(s, view).first;
        }
        if (it->second) {
            it->second->setGeometry(layout.header.toRect());
            it->second->show();
        }
    }
    m_inLayout = false;
}

CollectionViewCell *CollectionView::cellForItemAtIndexPath(const IndexPath &indexPath) const
{
    return m_cells.visibleAt(indexPath);
}

QList<CollectionViewCell *> CollectionView::visibleCells() const
{
    return m_cells.visibleCells();
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return m_cells.visiblePaths();
}

// Checks frames rather than cells, so items off screen are found as well. A point in a gap, an
// inset or a header gives {-1, -1}.
IndexPath CollectionView::indexPathForItemAtPoint(const QPointF &point) const
{
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const auto &frames = m_sections[size_t(s)].frames;
        for (int i = 0; i < int(frames.size()); ++i) {
            if (frames[size_t(i)].contains(point))
                return {s, i};
        }
    }
    return {-1, -1};
}

IndexPath CollectionView::indexPathForCell(const CollectionViewCell *cell) const
{
    return m_cells.pathOf(cell);
}

QRectF CollectionView::frameForItemAtIndexPath(const IndexPath &indexPath) const
{
    return validPath(indexPath) ? m_sections[size_t(indexPath.section)].frames[size_t(indexPath.row)] : QRectF();
}

int CollectionView::cellCount() const
{
    return m_cells.count();
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath &indexPath, bool animated)
{
    if (!validPath(indexPath))
        return;
    const QRectF frame = frameForItemAtIndexPath(indexPath);
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    // Brings the item to the leading edge as far as the content allows: with a maximum offset of
    // 500, an item at 700 scrolls to 500 and appears 200 below the top.
    const QPointF target = vertical() ? QPointF(contentOffset().x(), qBound(lo.y(), frame.top(), hi.y()))
                                      : QPointF(qBound(lo.x(), frame.left(), hi.x()), contentOffset().y());
    setContentOffset(target, animated);
}

// Keeps at most one item selected, replacing the former one. The delegate is not told;
// contentTapped() does that for taps.
void CollectionView::selectItemAtIndexPath(const IndexPath &indexPath, bool)
{
    if (!validPath(indexPath) || m_selected.contains(indexPath))
        return;
    for (const auto &old : std::as_const(m_selected)) {
        // Off-screen items have no cell to update; layoutContent() sets the state when they
        // return.
        if (auto *cell = cellForItemAtIndexPath(old))
            cell->setSelected(false);
    }
    m_selected = {indexPath};
    if (auto *cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath &indexPath, bool)
{
    if (!m_selected.removeOne(indexPath))
        return;
    if (auto *cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(false);
}

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return m_selected;
}

// Tells the delegate about each deselected item before the newly selected one. Tapping the
// selected item again deselects nothing, but still reports didSelect.
void CollectionView::contentTapped(const QPointF &position)
{
    const IndexPath path = indexPathForItemAtPoint(position);
    if (!path.isValid() || !m_allowsSelection)
        return;
    // The delegate may delete the view in its callback, so this is checked before going on.
    QPointer<CollectionView> self(this);
    // Loops over a copy, because deselectItemAtIndexPath() removes entries from m_selected.
    for (const auto &old : QList<IndexPath>(m_selected)) {
        if (old == path)
            continue;
        deselectItemAtIndexPath(old, false);
        if (auto *d = delegate())
            d->didDeselectItemAtIndexPath(this, old);
        if (!self)
            return;
    }
    selectItemAtIndexPath(path, false);
    if (auto *d = delegate())
        d->didSelectItemAtIndexPath(this, path);
}

} // namespace platform
