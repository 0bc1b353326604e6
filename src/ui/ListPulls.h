#pragma once

namespace platform {
class TableView;
} // namespace platform

// What every paged list does with its table's pulls.
namespace ListPulls {

// Ends the table's pull-to-refresh (`header`) and a running load-more
// (`footer`); a footer that shows "no more" keeps showing it.
void endPulls(platform::TableView *tableView, bool header = true, bool footer = true);

} // namespace ListPulls
