/*
 * Tells whether a table has a column not marked additional; no columns gives false.
 */
#include "store/HSTableConfig.h"

bool HSTableConfig::hasWritableColumns() const
{
    for (const auto &column : hs_tableColumns) {
        if (!column.isAdditional)
            return true;
    }
    return false;
}
