/*
 * Names a cell by section and row, as a plain value that can be ordered and used as a hash key.
 */
#pragma once

#include <QHashFunctions>

#include <compare>

namespace platform {

// A row (table) or an item (grid) within a section.
struct IndexPath
{
    int section = 0;
    int row = 0;

    [[nodiscard]] int item() const { return row; }
    // The arguments come row first, the members section first: forRow(3, 1) gives {1, 3}.
    [[nodiscard]] static IndexPath forRow(int row, int section) { return {section, row}; }
    [[nodiscard]] static IndexPath forItem(int item, int section) { return {section, item}; }
    [[nodiscard]] bool isValid() const { return section >= 0 && row >= 0; }

    // Section decides before row, so {0, 9} sorts before {1, 0}.
    friend auto operator<=>(const IndexPath &, const IndexPath &) = default;
};

inline size_t qHash(const IndexPath &path, size_t seed = 0)
{
    return qHashMulti(seed, path.section, path.row);
}

} // namespace platform
