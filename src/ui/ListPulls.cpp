/*
 * Ends a table's header and footer pulls on request, skipping whichever is absent and touching the
 * footer only while it is refreshing.
 */
#include "ui/ListPulls.h"

#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"

namespace ListPulls {

void endPulls(platform::TableView *tableView, bool header, bool footer)
{
    if (header && tableView->refreshHeader())
        tableView->refreshHeader()->endRefreshing();
    if (footer && tableView->refreshFooter() && tableView->refreshFooter()->isRefreshing())
        tableView->refreshFooter()->endRefreshing();
}

} // namespace ListPulls
