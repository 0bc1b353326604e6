#pragma once

#include "platform/ui/CellReuse.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WeakDelegate.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;

namespace platform {

class TableView;
class TableViewCell;

enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// What the rows are. Every method has a default; a table of one section
// answers numberOfRowsInSection and cellForRowAtIndexPath.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView *tableView, int section) { return 0; }
    // Take the cell from dequeueReusableCell(); a new cell needs no parent.
    virtual TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) { return nullptr; }
    virtual QString titleForHeaderInSection(TableView *tableView, int section) { return {}; }
    virtual QString titleForFooterInSection(TableView *tableView, int section) { return {}; }
    // Rows that answer true can be swiped to show the delete button.
    virtual bool canEditRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) { return false; }
    virtual void commitEditingStyle(TableView *tableView, TableViewCellEditingStyle style, const IndexPath &indexPath) {}
};

// How the rows look and what taps do. Heights below zero mean "the table's
// default" (rowHeight, and for headers and footers a height by style).
class TableViewDelegate : public ScrollViewDelegate
{
public:
    virtual qreal heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) { return -1; }
    virtual qreal heightForHeaderInSection(TableView *tableView, int section) { return -1; }
    virtual qreal heightForFooterInSection(TableView *tableView, int section) { return -1; }
    // A new widget each time; the table owns it and drops it when it leaves the screen.
    virtual QWidget *viewForHeaderInSection(TableView *tableView, int section) { return nullptr; }
    virtual QWidget *viewForFooterInSection(TableView *tableView, int section) { return nullptr; }
    virtual void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) {}
    // The cell left the screen (scrolled out, or the table reloaded).
    virtual void didEndDisplayingCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) {}
    virtual void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
    {
        return QStringLiteral("删除");
    }
    // The swiped row's button need not delete: a row action has its own colour.
    virtual QColor colorForDeleteConfirmationButtonForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
    {
        return QColor(255, 59, 48);
    }
};

// A list of rows in sections. Only the rows in view have cells: cells that
// scroll out wait in a pool per reuse identifier and are handed out again
// by dequeueReusableCell(), so a long list costs what fits on screen.
class TableView : public ScrollView
{
    Q_OBJECT

public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };
    using CellFactory = std::function<TableViewCell *()>;

    explicit TableView(Style style = Style::Plain, QWidget *parent = nullptr);
    ~TableView() override;

    [[nodiscard]] Style style() const { return m_style; }

    // Non-owning; forgotten when they are QObjects that are destroyed.
    void setDataSource(TableViewDataSource *dataSource);
    [[nodiscard]] TableViewDataSource *dataSource() const;
    void setDelegate(TableViewDelegate *delegate);
    [[nodiscard]] TableViewDelegate *delegate() const;

    [[nodiscard]] qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height) { m_rowHeight = height; }
    void setSectionHeaderHeight(qreal height) { m_sectionHeaderHeight = height; }
    void setSectionFooterHeight(qreal height) { m_sectionFooterHeight = height; }
    [[nodiscard]] SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    void setBackgroundColor(const QColor &color);
    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // Owned; full width, their own height.
    void setTableHeaderView(QWidget *view);
    [[nodiscard]] QWidget *tableHeaderView() const { return m_tableHeader; }
    void setTableFooterView(QWidget *view);
    [[nodiscard]] QWidget *tableFooterView() const { return m_tableFooter; }

    // Shown over the table while it has no rows at all (owned).
    void setEmptyView(QWidget *view);
    [[nodiscard]] QWidget *emptyView() const { return m_emptyView; }
    [[nodiscard]] bool isEmpty() const { return m_totalRows == 0; }

    void registerCellFactory(const QString &identifier, CellFactory factory);
    // A waiting cell of that identifier, else a new one from a registered
    // factory, else null.
    [[nodiscard]] TableViewCell *dequeueReusableCell(const QString &identifier);
    // Never null: without a registered factory a plain cell is made.
    [[nodiscard]] TableViewCell *dequeueReusableCell(const QString &identifier, const IndexPath &indexPath);

    void reloadData();
    void reloadSections(const QList<int> &sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void reloadRowsAtIndexPaths(const QList<IndexPath> &paths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void insertRowsAtIndexPaths(const QList<IndexPath> &paths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void deleteRowsAtIndexPaths(const QList<IndexPath> &paths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void beginUpdates();
    void endUpdates();

    [[nodiscard]] int numberOfSections() const { return int(m_sections.size()); }
    [[nodiscard]] int numberOfRowsInSection(int section) const;
    [[nodiscard]] TableViewCell *cellForRowAtIndexPath(const IndexPath &indexPath) const;
    [[nodiscard]] QList<TableViewCell *> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] IndexPath indexPathForCell(const TableViewCell *cell) const; // {-1,-1} when not shown
    [[nodiscard]] IndexPath indexPathForRowAtPoint(const QPointF &contentPoint) const;
    [[nodiscard]] QRectF rectForRowAtIndexPath(const IndexPath &indexPath) const;
    [[nodiscard]] QWidget *headerViewForSection(int section) const;
    // Cells alive: shown plus waiting for reuse.
    [[nodiscard]] int cellCount() const;

    void scrollToRowAtIndexPath(const IndexPath &indexPath, TableViewScrollPosition position, bool animated);
    void selectRowAtIndexPath(const IndexPath &indexPath, bool animated,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath &indexPath, bool animated);
    [[nodiscard]] IndexPath indexPathForSelectedRow() const { return m_selected; }

    // The delete button of a swiped row while it is open, else null.
    [[nodiscard]] QAbstractButton *swipeDeleteButton() const;
    void closeSwipe();

signals:
    void emptyChanged(bool empty);

protected:
    void layoutContent() override;
    void contentTapped(const QPointF &contentPosition) override;
    void contentPressed(const QPointF &contentPosition) override;
    bool swipeBegan(const QPointF &contentPosition) override;
    void swipeMoved(qreal dx) override;
    void swipeEnded(qreal dx) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static void takeNoRoomWhenBlank(QWidget *view);

    struct SectionLayout
    {
        qreal top = 0;
        qreal headerHeight = 0;
        qreal footerHeight = 0;
        std::vector<qreal> rowTops;    // content coordinates
        std::vector<qreal> rowHeights;
        qreal bottom = 0;
        QString headerTitle;
        QString footerTitle;
    };

    void computeLayout();
    void enqueue(TableViewCell *cell, const IndexPath &shownAt);
    void placeSupplementary(int section, bool header, qreal top, qreal height, qreal floatTop, qreal sectionBottom);
    void clearSupplementary();
    [[nodiscard]] bool validPath(const IndexPath &indexPath) const;
    void updateEmptyState();
    void loadWhenShown();
    void openSwipe(bool open);

    const Style m_style;
    WeakDelegate<TableViewDataSource> m_dataSource;
    WeakDelegate<TableViewDelegate> m_delegate;

    qreal m_rowHeight = 44;
    qreal m_sectionHeaderHeight = -1;
    qreal m_sectionFooterHeight = -1;
    SeparatorStyle m_separatorStyle = SeparatorStyle::SingleLine;
    bool m_allowsSelection = true;
    QColor m_backgroundColor;

    QPointer<QWidget> m_tableHeader;
    QPointer<QWidget> m_tableFooter;
    QPointer<QWidget> m_emptyView;

    std::vector<SectionLayout> m_sections;
    int m_totalRows = 0;
    bool m_wasEmpty = true;
    bool m_everReloaded = false;
    bool m_inLayout = false;
    bool m_reloadPending = false;
    bool m_firstLoadQueued = false;
    int m_updateDepth = 0;

    CellReuse<TableViewCell> m_cells;
    QHash<QString, CellFactory> m_factories;
    std::map<int, QPointer<QWidget>> m_headers;
    std::map<int, QPointer<QWidget>> m_footers;
    IndexPath m_selected{-1, -1};
    QPointer<TableViewCell> m_highlighted;

    // Swipe to delete.
    IndexPath m_swipePath{-1, -1};
    QPointer<TableViewCell> m_swipeCell;
    QPointer<QAbstractButton> m_deleteButton;
    bool m_swipeOpen = false;
};

} // namespace platform
