#pragma once

#include "platform/ui/IndexPath.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>

namespace platform {

// The cells a table or a grid shows, by index path, and those waiting to be
// handed out again, by reuse identifier. The view owns the cells (they are
// children of its content layer); this only keeps track of them.
template <class Cell>
struct CellReuse
{
    std::map<IndexPath, Cell *> visible;
    QHash<QString, QList<Cell *>> pool;

    [[nodiscard]] Cell *visibleAt(const IndexPath &path) const
    {
        const auto it = visible.find(path);
        return it == visible.end() ? nullptr : it->second;
    }

    [[nodiscard]] QList<Cell *> visibleCells() const
    {
        QList<Cell *> cells;
        for (const auto &[path, cell] : visible)
            cells.append(cell);
        return cells;
    }

    [[nodiscard]] QList<IndexPath> visiblePaths() const
    {
        QList<IndexPath> paths;
        for (const auto &[path, cell] : visible)
            paths.append(path);
        return paths;
    }

    // {-1, -1} for a cell not on screen.
    [[nodiscard]] IndexPath pathOf(const Cell *cell) const
    {
        for (const auto &[path, shown] : visible) {
            if (shown == cell)
                return path;
        }
        return {-1, -1};
    }

    // Shown and waiting together: every cell made so far and not dropped.
    [[nodiscard]] int count() const
    {
        int count = int(visible.size());
        for (const auto &waiting : pool)
            count += int(waiting.size());
        return count;
    }

    // A waiting cell, made ready for its next row; null when none waits.
    [[nodiscard]] Cell *takeWaiting(const QString &identifier)
    {
        auto it = pool.find(identifier);
        if (it == pool.end() || it->isEmpty())
            return nullptr;
        auto *cell = it->takeLast();
        cell->prepareForReuse();
        return cell;
    }

    void clear()
    {
        visible.clear();
        pool.clear();
    }
};

} // namespace platform
