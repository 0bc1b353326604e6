#pragma once

namespace platform {
class TableView;
} // namespace platform

// What every paged list does with its table's pulls.
namespace ListPulls {

// Which load of a list a page request is: the first on opening (or on a
// switch of class), a pull down, or a pull up for more.
enum class Page { First, Refresh, More };

// Ends the table's pull-to-refresh (`header`) and a running load-more
// (`footer`); a footer that shows "no more" keeps showing it.
void endPulls(platform::TableView *tableView, bool header = true, bool footer = true);

} // namespace ListPulls
