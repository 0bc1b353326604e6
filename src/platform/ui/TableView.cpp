/*
 * Lays out sections of rows from a data source and keeps cell widgets just for the rows in view.
 * reloadData asks for counts and heights, which computeLayout turns into positions in m_sections;
 * layoutContent then compares the visible band with those positions, returns cells that left it to
 * the pool and asks for the missing ones. Selection, hit testing and scrolling to a row read the
 * same positions, so they are right only as of the last reload. Swiping a row aside uncovers a
 * delete button, with its state held until closeSwipe clears it.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Check.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

constexpr int kDeleteButtonWidth = 74;
const QColor kGroupedBackground(239, 239, 244);

// Makes the default header or footer for a title when the delegate supplies no view. Plain text
// format shows markup in a title as it is written. Grouped titles sit at the bottom of their band,
// 6 above its edge; plain ones are centred on an opaque strip, which hides rows passing under a
// pinned header.
QLabel *titleView(const QString &text, bool grouped)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font;
    font.setPixelSize(grouped ? 13 : 15);
    font.setBold(!grouped);
    label->setFont(font);
    label->setContentsMargins(15, 0, 15, grouped ? 6 : 0);
    label->setAlignment(grouped ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter);
    label->setAutoFillBackground(false);
    label->setStyleSheet(grouped ? QStringLiteral("color: rgb(109,109,114); background: transparent;")
                                 : QStringLiteral("color: black; background: rgb(247,247,247);"));
    return label;
}

} // namespace

TableView::TableView(Style style, QWidget *parent)
    : ScrollView(parent)
    , m_style(style)
    , m_backgroundColor(style == Style::Grouped ? kGroupedBackground : QColor(Qt::white))
{
}

TableView::~TableView()
{
    // Cells are children of the content layer and go with it.
    m_cells.clear();
}

// Queues the first load if the table is already visible; otherwise showEvent does so later. Once
// the table has loaded, a new source is not read until someone calls reloadData.
void TableView::setDataSource(TableViewDataSource *dataSource)
{
    m_dataSource.set(dataSource);
    if (isVisible())
        loadWhenShown();
}

TableViewDataSource *TableView::dataSource() const
{
    return m_dataSource.get();
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    // The delegate is kept twice: here for questions about rows, and in the scroll view for
    // scrolling.
    m_delegate.set(delegate);
    setScrollDelegate(delegate);
}

TableViewDelegate *TableView::delegate() const
{
    return m_delegate.get();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    // Cells in view are updated now; others get the current style in layoutContent when they are
    // next shown.
    for (auto &[path, cell] : m_cells.visible)
        cell->setSeparatorVisible(style != SeparatorStyle::None);
}

void TableView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void TableView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

void TableView::takeNoRoomWhenBlank(QWidget *view)
{
    // A blank view given without a size (the usual way to end the separators
    // under the last row) has no height, as on a phone: Qt's default size of
    // 640 x 480 made a short list longer than its page, so that a drag up
    // left it scrolled into the blank with every row off screen.
    if (!view->testAttribute(Qt::WA_Resized) && !view->sizeHint().isValid() && view->childrenRect().isNull())
        view->resize(view->width(), 0);
}

// Takes over the view as a child of the content layer and deletes the one it replaces. Its height
// pushes every row down, so a loaded table is laid out again; before the first load, computeLayout
// will pick it up anyway.
void TableView::setTableHeaderView(QWidget *view)
{
    if (m_tableHeader && m_tableHeader != view)
        m_tableHeader->deleteLater();
    m_tableHeader = view;
    if (view) {
        view->setParent(contentView());
        view->show();
        takeNoRoomWhenBlank(view);
    }
    if (m_everReloaded)
        reloadData();
}

void TableView::setTableFooterView(QWidget *view)
{
    if (m_tableFooter && m_tableFooter != view)
        m_tableFooter->deleteLater();
    m_tableFooter = view;
    if (view) {
        view->setParent(contentView());
        view->show();
        takeNoRoomWhenBlank(view);
    }
    if (m_everReloaded)
        reloadData();
}

void TableView::setEmptyView(QWidget *view)
{
    if (m_emptyView && m_emptyView != view)
        m_emptyView->deleteLater();
    m_emptyView = view;
    if (view) {
        // The parent is the table itself, not the content layer that holds the rows.
        view->setParent(this);
        view->setGeometry(rect());
    }
    updateEmptyState();
}

void TableView::updateEmptyState()
{
    const bool empty = m_totalRows == 0;
    if (m_emptyView) {
        m_emptyView->setGeometry(rect());
        // Before the first reload the row count is 0 simply because nobody has asked, so the empty
        // view stays hidden until then.
        m_emptyView->setVisible(empty && m_everReloaded);
        m_emptyView->raise();
    }
    setRefreshFooterShown(!empty);
    // The signal marks a change between empty and filled; reloading from 5 rows to 8 emits
    // nothing.
    if (empty != m_wasEmpty) {
        m_wasEmpty = empty;
        emit emptyChanged(empty);
    }
}

void TableView::registerCellFactory(const QString &identifier, CellFactory factory)
{
    m_factories.insert(identifier, std::move(factory));
}

// Tries a waiting cell first, then the registered factory, and returns null when there is neither.
// A reused cell still carries its old row's contents, which the data source has to overwrite.
TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    if (auto *cell = m_cells.takeWaiting(identifier))
        return cell;
    if (auto factory = m_factories.value(identifier)) {
        auto *cell = factory();
        ORBIT_CHECK(cell, return nullptr);
        // A factory may build cells with another identifier or none. The requested one is then
        // stored on the cell, so that enqueue files it where the next request will look.
        if (cell->reuseIdentifier() != identifier)
            cell->setProperty("platform.reuseIdentifier", identifier);
        return cell;
    }
    return nullptr;
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier, const IndexPath &)
{
    if (auto *cell = dequeueReusableCell(identifier))
        return cell;
    // This variant is for callers that count on getting a cell, so an unregistered identifier
    // yields a default one and a warning.
    qWarning("TableView: no cell registered for \"%s\"", qPrintable(identifier));
    return new TableViewCell(TableViewCell::Style::Default, identifier);
}

// Takes a cell out of display and puts it in the pool. Callers remove it from the visible map
// first, so the delegate is told of a row that no longer has a cell.
void TableView::enqueue(TableViewCell *cell, const IndexPath &shownAt)
{
    if (auto *d = delegate())
        d->didEndDisplayingCell(this, cell, shownAt);
    // Without this a cell pressed while leaving the screen would come back lit on another row.
    if (cell == m_highlighted)
        cell->setHighlighted(false);
    cell->hide();
    const QString explicitId = cell->property("platform.reuseIdentifier").toString();
    const QString identifier = explicitId.isEmpty() ? cell->reuseIdentifier() : explicitId;
    if (identifier.isEmpty()) {
        // A cell without an identifier cannot be handed out again.
        cell->deleteLater();
        return;
    }
    m_cells.pool[identifier].append(cell);
}

int TableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return int(m_sections[size_t(section)].rowTops.size());
}

bool TableView::validPath(const IndexPath &indexPath) const
{
    // Negative numbers must be turned away before the conversion to size_t, where they would
    // become huge indexes.
    return indexPath.section >= 0 && indexPath.section < int(m_sections.size()) && indexPath.row >= 0
        && indexPath.row < int(m_sections[size_t(indexPath.section)].rowTops.size());
}

// Asks the source and delegate for everything that affects height and stacks it from the top down.
// A plain section at 0 with a 28 high header and three rows of 44 gets row tops 28, 72 and 116
// and, without a footer, a bottom of 160. No cells are requested here, but each row's height is,
// so the delegate's answer should be cheap.
void TableView::computeLayout()
{
    m_sections.clear();
    m_totalRows = 0;
    auto *source = dataSource();
    auto *d = delegate();
    qreal y = 0;
    if (m_tableHeader) {
        m_tableHeader->setGeometry(0, 0, width(), m_tableHeader->height());
        y += m_tableHeader->height();
    }
    // Without a source there are no sections, though the table's own header and footer are still
    // placed.
    const int sections = source ? qMax(0, source->numberOfSectionsInTableView(this)) : 0;
    const bool grouped = m_style == Style::Grouped;
    m_sections.resize(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        auto &layout = m_sections[size_t(s)];
        layout.top = y;
        layout.headerTitle = source->titleForHeaderInSection(this, s);
        layout.footerTitle = source->titleForFooterInSection(this, s);
        qreal header = d ? d->heightForHeaderInSection(this, s) : -1;
        // A negative height means no answer: the table's own setting is tried next, then a
        // default. Zero is a real answer and leaves the header out. In a grouped table the default
        // is 38 with a title; without one it is 35 for the first section and 18 for later ones.
        if (header < 0)
            header = m_sectionHeaderHeight >= 0 ? m_sectionHeaderHeight
                : grouped                       ? (layout.headerTitle.isEmpty() ? (s == 0 ? 35 : 18) : 38)
                                                : (layout.headerTitle.isEmpty() ? 0 : 28);
        qreal footer = d ? d->heightForFooterInSection(this, s) : -1;
        if (footer < 0)
            footer = m_sectionFooterHeight >= 0 ? m_sectionFooterHeight
                : grouped                       ? (layout.footerTitle.isEmpty() ? 18 : 38)
                                                : (layout.footerTitle.isEmpty() ? 0 : 28);
        layout.headerHeight = header;
        layout.footerHeight = footer;
        y += header;
        const int rows = qMax(0, source->numberOfRowsInSection(this, s));
        // The two lists run in parallel, one entry per row. Tops never decrease as long as the
        // heights used are not negative, and the binary searches elsewhere depend on that order.
        layout.rowTops.resize(size_t(rows));
        layout.rowHeights.resize(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            qreal h = d ? d->heightForRowAtIndexPath(this, {s, r}) : -1;
            if (h < 0)
                h = m_rowHeight;
            layout.rowTops[size_t(r)] = y;
            layout.rowHeights[size_t(r)] = h;
            y += h;
        }
        m_totalRows += rows;
        y += footer;
        // The bottom includes the footer, so the next section starts exactly here with no gap.
        layout.bottom = y;
    }
    if (m_tableFooter) {
        m_tableFooter->setGeometry(0, int(y), width(), m_tableFooter->height());
        y += m_tableFooter->height();
    }
    setContentSize(QSizeF(width(), y));
}

// Views are hidden at once because deleteLater waits for the event loop, and until then the old
// ones would show next to their replacements. A view destroyed elsewhere has left a null pointer.
void TableView::clearSupplementary()
{
    for (auto &[section, view] : m_headers) {
        if (view) {
            view->hide();
            view->deleteLater();
        }
    }
    for (auto &[section, view] : m_footers) {
        if (view) {
            view->hide();
            view->deleteLater();
        }
    }
    m_headers.clear();
    m_footers.clear();
}

void TableView::showEvent(QShowEvent *event)
{
    ScrollView::showEvent(event);
    loadWhenShown();
}

void TableView::loadWhenShown()
{
    // A phone's table asks its data source in the first layout pass after it
    // shows, reloaded or not, so the empty-list view a screen sets up (its
    // loading state, or its empty state when no list comes) is seen from the
    // start. After the pass, as there: the screen that is being shown has
    // finished setting the table up by then.
    if (m_everReloaded || m_firstLoadQueued)
        return;
    // Showing the table and setting its source may both ask before the timer fires; the flag keeps
    // that to one load.
    m_firstLoadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_firstLoadQueued = false;
        // Things may have changed while the timer waited: a direct reload makes this one needless,
        // and a hidden table or a missing source has to wait for the next request.
        if (!m_everReloaded && m_dataSource.get() && isVisible())
            reloadData();
    });
}

// Starts over: closes an open swipe, pools the visible cells, forgets the selection, measures
// again and fills the visible band. The order matters, since layoutContent and the offset limits
// need the new positions, and cells must be back in the pool before they are asked for again.
void TableView::reloadData()
{
    if (m_inLayout) {
        // Asked from inside a cell request: reload once the pass is over.
        if (!m_reloadPending) {
            m_reloadPending = true;
            QTimer::singleShot(0, this, [this] {
                m_reloadPending = false;
                reloadData();
            });
        }
        return;
    }
    // Between beginUpdates and endUpdates the request is just noted, so several changes cost one
    // reload.
    if (m_updateDepth > 0) {
        m_reloadPending = true;
        return;
    }
    m_everReloaded = true;
    setReloading(true);
    closeSwipe();
    // The map is emptied before the cells are pooled, because enqueue calls the delegate, which
    // may ask what is visible.
    const auto shown = std::move(m_cells.visible);
    m_cells.visible.clear();
    for (const auto &[path, cell] : shown)
        enqueue(cell, path);
    clearSupplementary();
    m_selected = {-1, -1};
    computeLayout();
    const QPointF inBounds(contentOffset().x(),
                           qBound(minimumContentOffset().y(), contentOffset().y(), maximumContentOffset().y()));
    // A shorter list can leave the offset past its end, so it is moved back within the limits.
    // While the user drags or the refresh header is running, a table with such a header may be out
    // of bounds on purpose, and correcting it would make the content jump.
    const bool pulling = refreshHeader() && (isDragging() || refreshHeader()->isRefreshing());
    if (inBounds != contentOffset() && !pulling)
        setContentOffset(inBounds);
    updateEmptyState();
    layoutContent();
    setReloading(false);
}

// The sections and the animation are ignored: this and the three row methods below do a full
// reload, which also drops the selection and closes an open swipe.
void TableView::reloadSections(const QList<int> &, TableViewRowAnimation)
{
    reloadData();
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath> &, TableViewRowAnimation)
{
    reloadData();
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath> &, TableViewRowAnimation)
{
    reloadData();
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath> &, TableViewRowAnimation)
{
    // The data source must already report the new counts when the reload runs, which inside an
    // update block is at the outermost endUpdates.
    reloadData();
}

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // Blocks may nest: with two open, the first end lowers the depth from 2 to 1 and does nothing
    // more. An end without a matching begin is ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_reloadPending) {
        m_reloadPending = false;
        reloadData();
    }
}

// Places one section header or footer, creating it on first need. The view is kept in the map
// while layoutContent lists its section as shown, so the delegate is not asked again at each
// scroll step.
void TableView::placeSupplementary(int section, bool header, qreal top, qreal height, qreal floatTop,
                                   qreal sectionBottom)
{
    auto &views = header ? m_headers : m_footers;
    auto it = views.find(section);
    QWidget *view = it != views.end() ? it->second.data() : nullptr;
    if (!view) {
        auto *d = delegate();
        view = d ? (header ? d->viewForHeaderInSection(this, section) : d->viewForFooterInSection(this, section))
                 : nullptr;
        // With no view from the delegate the section title is used. A plain table draws the strip
        // even for an empty title if the band has a height.
        if (!view) {
            const auto &layout = m_sections[size_t(section)];
            const QString title = header ? layout.headerTitle : layout.footerTitle;
            if (title.isEmpty() && m_style == Style::Grouped)
                return; // the grouped background shows through
            view = titleView(title, m_style == Style::Grouped);
        }
        view->setParent(contentView());
        views[section] = view;
    }
    qreal y = top;
    // The header follows the top edge but stays within its section. With top 0, height 28 and
    // section bottom 160, a floatTop of 100 puts it at 100, while 150 gives 132, so the end of the
    // section pushes it out.
    if (header && m_style == Style::Plain) {
        // Plain tables keep the header of the section in view at the top.
        y = qMax(top, qMin(floatTop, sectionBottom - height));
    }
    view->setGeometry(0, int(y), width(), int(height));
    view->show();
    // Raised above the rows, which would otherwise cover a pinned header.
    view->raise();
}

// Brings the widgets in line with the current scroll offset: finds the rows needed, pools cells
// that are no longer among them, fetches the missing ones, then places headers and footers. Rows
// already in view keep their cells and are not asked for again.
void TableView::layoutContent()
{
    if (m_inLayout)
        return;
    // Data source and delegate calls below may lead back here or to reloadData, and both check
    // this flag. It is cleared on the last line, so an early return in between would stop every
    // later layout.
    m_inLayout = true;
    const qreal top = contentOffset().y();
    const qreal bottom = top + height();
    const int w = width();

    // Once a drag is under way the press will not become a tap, so its highlight goes.
    if (isDragging() && m_highlighted) {
        m_highlighted->setHighlighted(false);
        m_highlighted = nullptr;
    }

    // Which rows intersect the visible band.
    std::vector<IndexPath> needed;
    std::vector<int> visibleSections;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const auto &layout = m_sections[size_t(s)];
        // Sections that merely touch the band's edge are skipped along with those outside it.
        if (layout.bottom <= top || layout.top >= bottom)
            continue;
        visibleSections.push_back(s);
        const auto &tops = layout.rowTops;
        const auto &heights = layout.rowHeights;
        // First row whose bottom is below the band's top.
        auto first = std::upper_bound(tops.begin(), tops.end(), top);
        // Steps back to the row that starts at or above the band's top. With tops 28, 72 and 116
        // and a band from 100, the search finds 116 and this gives the row at 72, which reaches
        // down to 116.
        size_t r = first == tops.begin() ? 0 : size_t(first - tops.begin() - 1);
        for (; r < tops.size() && tops[r] < bottom; ++r) {
            // Rows of zero height get no cell. Paths are added in rising section and row order,
            // which the binary search below requires.
            if (tops[r] + heights[r] > top && heights[r] > 0)
                needed.push_back({s, int(r)});
        }
    }

    // Cells that left the band go back to the pool.
    for (auto it = m_cells.visible.begin(); it != m_cells.visible.end();) {
        if (!std::binary_search(needed.begin(), needed.end(), it->first)) {
            // Closing the swipe moves the cell back to x 0 before it is pooled; otherwise it could
            // turn up shifted in another row.
            if (it->second == m_swipeCell)
                closeSwipe();
            auto *cell = it->second;
            const IndexPath shownAt = it->first;
            // Erased before enqueue, which needs the path for the delegate, hence the copies taken
            // above.
            it = m_cells.visible.erase(it);
            enqueue(cell, shownAt);
        } else {
            ++it;
        }
    }

    auto *source = dataSource();
    for (const auto &path : needed) {
        const auto &layout = m_sections[size_t(path.section)];
        // A row held open by a swipe keeps its shifted x, so a layout pass does not push it shut.
        const QRect frame(m_swipeOpen && path == m_swipePath && m_swipeCell ? m_swipeCell->x() : 0,
                          int(layout.rowTops[size_t(path.row)]), w, int(layout.rowHeights[size_t(path.row)]));
        auto found = m_cells.visible.find(path);
        if (found != m_cells.visible.end()) {
            if (found->second->geometry() != frame)
                found->second->setGeometry(frame);
            continue;
        }
        TableViewCell *cell = source ? source->cellForRowAtIndexPath(this, path) : nullptr;
        // A blank cell fills the place of a missing one. It also gives the row an entry in the
        // visible map, so the source is not asked for it again at every scroll step.
        if (!cell) {
            qWarning("TableView: no cell for row %d of section %d", path.row, path.section);
            cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("platform.blank"));
        }
        // A data source that hands out a cell still in view: take it from its old row.
        for (auto it = m_cells.visible.begin(); it != m_cells.visible.end(); ++it) {
            if (it->second == cell) {
                m_cells.visible.erase(it);
                break;
            }
        }
        // A source may return a cell it kept for itself instead of a dequeued one. Left in the
        // pool, that cell could be handed to a second row while still in use here.
        for (auto &waiting : m_cells.pool)
            waiting.removeAll(cell);
        if (cell->parentWidget() != contentView())
            cell->setParent(contentView());
        cell->setGeometry(frame);
        // A reused cell brings the state of its former row, so separator and selection are set
        // afresh each time.
        cell->setSeparatorVisible(m_separatorStyle != SeparatorStyle::None);
        cell->setSelected(path == m_selected);
        cell->show();
        // New cells go to the bottom of the stack, beneath headers and footers already placed.
        cell->lower();
        // Entered before the delegate is told, so it can already look the cell up by its path.
        m_cells.visible.emplace(path, cell);
        if (auto *d = delegate())
            d->willDisplayCell(this, cell, path);
    }

    // Section headers and footers in view.
    const qreal floatTop = top + adjustedContentInset().top();
    std::vector<int> shownHeaders;
    std::vector<int> shownFooters;
    for (int s : visibleSections) {
        const auto &layout = m_sections[size_t(s)];
        if (layout.headerHeight > 0) {
            // The last argument leaves out the footer, so a pinned header stops where the footer
            // begins.
            placeSupplementary(s, true, layout.top, layout.headerHeight, floatTop, layout.bottom - layout.footerHeight);
            shownHeaders.push_back(s);
        }
        // The footer may still lie below the band although its section is in view. Headers need no
        // such test, since a visible section starts above the band's lower edge.
        if (layout.footerHeight > 0 && layout.bottom - layout.footerHeight < bottom) {
            placeSupplementary(s, false, layout.bottom - layout.footerHeight, layout.footerHeight, 0, 0);
            shownFooters.push_back(s);
        }
    }
    // Removes the views of sections that were not placed in this pass; they are made anew when the
    // section returns.
    const auto drop = [](std::map<int, QPointer<QWidget>> &views, const std::vector<int> &keep) {
        for (auto it = views.begin(); it != views.end();) {
            if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) {
                if (it->second) {
                    it->second->hide();
                    it->second->deleteLater();
                }
                it = views.erase(it);
            } else {
                ++it;
            }
        }
    };
    drop(m_headers, shownHeaders);
    drop(m_footers, shownFooters);
    // The new cells were lowered one by one, so the button has to go beneath them again to stay
    // covered by the row that slides over it.
    if (m_deleteButton)
        m_deleteButton->lower();
    m_inLayout = false;
}

TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &indexPath) const
{
    return m_cells.visibleAt(indexPath);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    return m_cells.visibleCells();
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return m_cells.visiblePaths();
}

IndexPath TableView::indexPathForCell(const TableViewCell *cell) const
{
    return m_cells.pathOf(cell);
}

// Finds the row at a point in content coordinates, or {-1, -1} over a header, a footer or nothing.
// Just y counts. A pinned header is not considered: the row beneath it is returned, so
// contentTapped checks the headers first.
IndexPath TableView::indexPathForRowAtPoint(const QPointF &point) const
{
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const auto &layout = m_sections[size_t(s)];
        if (point.y() < layout.top || point.y() >= layout.bottom)
            continue;
        const auto &tops = layout.rowTops;
        // Finds the first row starting below the point, so the row before it is the candidate:
        // with tops 28, 72 and 116, a y of 72 gives row 1. If even the first row starts below, the
        // point is in the header.
        auto it = std::upper_bound(tops.begin(), tops.end(), point.y());
        if (it == tops.begin())
            return {-1, -1};
        const size_t r = size_t(it - tops.begin() - 1);
        // Past the last row's bottom the point lies in the section's footer.
        if (point.y() < tops[r] + layout.rowHeights[r])
            return {s, int(r)};
        return {-1, -1};
    }
    return {-1, -1};
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath &indexPath) const
{
    if (!validPath(indexPath))
        return {};
    const auto &layout = m_sections[size_t(indexPath.section)];
    return {0, layout.rowTops[size_t(indexPath.row)], qreal(width()), layout.rowHeights[size_t(indexPath.row)]};
}

QWidget *TableView::headerViewForSection(int section) const
{
    const auto it = m_headers.find(section);
    return it == m_headers.end() ? nullptr : it->second.data();
}

int TableView::cellCount() const
{
    return m_cells.count();
}

void TableView::scrollToRowAtIndexPath(const IndexPath &indexPath, TableViewScrollPosition position, bool animated)
{
    if (!validPath(indexPath))
        return;
    const QRectF row = rectForRowAtIndexPath(indexPath);
    // A pinned plain header would cover a row scrolled to the very top, so room is left for it: a
    // row at 116 under a 28 high header asks for offset 88.
    const qreal header = m_style == Style::Plain ? m_sections[size_t(indexPath.section)].headerHeight : 0;
    qreal y = contentOffset().y();
    switch (position) {
    case TableViewScrollPosition::Top:
        y = row.top() - header;
        break;
    case TableViewScrollPosition::Middle:
        y = row.center().y() - height() / 2.0;
        break;
    case TableViewScrollPosition::Bottom:
        y = row.bottom() - height();
        break;
    // Moves as little as needed, and not at all for a row that is already fully in view.
    case TableViewScrollPosition::None:
        if (row.top() - header < y)
            y = row.top() - header;
        else if (row.bottom() > y + height())
            y = row.bottom() - height();
        break;
    }
    // Rows near either end cannot reach the requested place, so the target stays within the scroll
    // limits.
    y = qBound(minimumContentOffset().y(), y, maximumContentOffset().y());
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

// Selects from code and, unlike a tap, tells the delegate nothing. An invalid path clears the
// selection.
void TableView::selectRowAtIndexPath(const IndexPath &indexPath, bool animated, TableViewScrollPosition position)
{
    if (m_selected.isValid())
        if (auto *old = cellForRowAtIndexPath(m_selected))
            old->setSelected(false);
    m_selected = validPath(indexPath) ? indexPath : IndexPath{-1, -1};
    if (auto *cell = cellForRowAtIndexPath(m_selected))
        cell->setSelected(true);
    if (m_selected.isValid() && position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(m_selected, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath &indexPath, bool)
{
    // One row at most is selected, so a request for another path has nothing to undo.
    if (indexPath != m_selected)
        return;
    if (auto *cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    m_selected = {-1, -1};
}

void TableView::contentPressed(const QPointF &position)
{
    if (m_swipeOpen) {
        const auto path = indexPathForRowAtPoint(position);
        // A press on another row closes the swipe at once; on the swiped row it is left to
        // contentTapped. Neither lights up a cell.
        if (path != m_swipePath)
            closeSwipe();
        return;
    }
    if (!m_allowsSelection)
        return;
    if (auto *cell = cellForRowAtIndexPath(indexPathForRowAtPoint(position))) {
        m_highlighted = cell;
        cell->setHighlighted(true);
    }
}

void TableView::contentTapped(const QPointF &position)
{
    if (m_highlighted) {
        m_highlighted->setHighlighted(false);
        m_highlighted = nullptr;
    }
    if (m_swipeOpen) {
        closeSwipe();
        return;
    }
    // Headers can float over rows, and a tap on one must not select the row hidden beneath it.
    for (const auto &[section, view] : m_headers) {
        if (view && view->geometry().contains(position.toPoint()))
            return;
    }
    const IndexPath path = indexPathForRowAtPoint(position);
    if (!path.isValid())
        return;
    // The cell gets the tap first and may use it up, even in a table that does not allow
    // selection.
    if (auto *cell = cellForRowAtIndexPath(path); cell && cell->tappedAt(cell->mapFrom(contentView(), position.toPoint())))
        return;
    if (!m_allowsSelection)
        return;
    QPointer<TableView> self(this);
    // The old row is cleared and reported before the new one is set. Tapping the selected row
    // again reports the selection again without a deselection. The delegate may destroy the table
    // in between, hence the test of self.
    if (m_selected.isValid() && m_selected != path) {
        const IndexPath old = m_selected;
        deselectRowAtIndexPath(old, false);
        if (auto *d = delegate())
            d->didDeselectRowAtIndexPath(this, old);
        if (!self)
            return;
    }
    m_selected = path;
    if (auto *cell = cellForRowAtIndexPath(path))
        cell->setSelected(true);
    if (auto *d = delegate())
        d->didSelectRowAtIndexPath(this, path);
}

// Decides whether a row can be swiped and, if so, puts the delete button under it. The row stays
// officially closed until swipeEnded calls openSwipe.
bool TableView::swipeBegan(const QPointF &position)
{
    const IndexPath path = indexPathForRowAtPoint(position);
    // The row is already open, so its button is kept and swipeMoved carries on from the open
    // position.
    if (m_swipeOpen && path == m_swipePath)
        return true;
    closeSwipe();
    auto *source = dataSource();
    auto *cell = cellForRowAtIndexPath(path);
    if (!source || !cell || !source->canEditRowAtIndexPath(this, path))
        return false;
    auto *d = delegate();
    // A delegate can refuse by naming another editing style; without a delegate, the source's
    // consent is enough.
    if (d && d->editingStyleForRowAtIndexPath(this, path) != TableViewCellEditingStyle::Delete)
        return false;
    if (m_highlighted) {
        m_highlighted->setHighlighted(false);
        m_highlighted = nullptr;
    }
    m_swipePath = path;
    m_swipeCell = cell;
    const QString title = d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(this, path) : QStringLiteral("删除");
    auto *button = new QPushButton(title, contentView());
    QFont font;
    font.setPixelSize(15);
    button->setFont(font);
    button->setFocusPolicy(Qt::NoFocus);
    const QColor color = d ? d->colorForDeleteConfirmationButtonForRowAtIndexPath(this, path) : QColor(255, 59, 48);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; }").arg(color.name()));
    button->setGeometry(width() - kDeleteButtonWidth, cell->y(), kDeleteButtonWidth, cell->height());
    connect(button, &QPushButton::clicked, this, [this] {
        // closeSwipe resets m_swipePath, so the path is copied first. It is checked again because
        // the rows may have changed since the swipe began.
        const IndexPath target = m_swipePath;
        closeSwipe();
        if (auto *s = dataSource(); s && validPath(target))
            s->commitEditingStyle(this, TableViewCellEditingStyle::Delete, target);
    });
    button->show();
    // The button lies right under the cell and comes into sight as the cell moves left.
    button->stackUnder(cell);
    m_deleteButton = button;
    return true;
}

void TableView::swipeMoved(qreal dx)
{
    if (!m_swipeCell)
        return;
    const qreal start = m_swipeOpen ? -kDeleteButtonWidth : 0;
    // The cell may go 30 percent past the button's width but not right of its normal place. From
    // closed, a dx of -120 stops at -96; from open, a dx of 30 gives -44.
    const int x = int(qBound(-kDeleteButtonWidth * 1.3, start + dx, 0.0));
    m_swipeCell->move(x, m_swipeCell->y());
}

void TableView::swipeEnded(qreal dx)
{
    if (!m_swipeCell)
        return;
    // Where the cell now stands decides, not the distance moved: it opens beyond half the button's
    // width, so -38 opens and -37 closes.
    openSwipe(m_swipeCell->x() < -kDeleteButtonWidth / 2);
}

void TableView::openSwipe(bool open)
{
    if (!open) {
        closeSwipe();
        return;
    }
    m_swipeOpen = true;
    if (m_swipeCell)
        m_swipeCell->move(-kDeleteButtonWidth, m_swipeCell->y());
}

QAbstractButton *TableView::swipeDeleteButton() const
{
    // During a swipe that has not yet opened the row, the button exists but null is returned.
    return m_swipeOpen ? m_deleteButton.data() : nullptr;
}

// Puts the row back and clears the swipe state; with no swipe under way it does no harm, so
// callers need not check. The button is deleted later rather than at once because its own click
// handler calls this.
void TableView::closeSwipe()
{
    if (m_swipeCell)
        m_swipeCell->move(0, m_swipeCell->y());
    if (m_deleteButton) {
        m_deleteButton->hide();
        m_deleteButton->deleteLater();
    }
    m_deleteButton = nullptr;
    m_swipeCell = nullptr;
    m_swipePath = {-1, -1};
    m_swipeOpen = false;
}

} // namespace platform
